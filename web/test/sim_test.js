// The same matches on two platforms: swerve-sim built for the desktop and built for WebAssembly
// (run under node) must print the same JSON, byte for byte, for the same seed.
//   node web/test/sim_test.js NATIVE_SWERVE_SIM WEB_BUILD_DIR RESOURCES [MATCHES]
// Prints both runs' wall times. Exits 77 (skipped) when there is no browser build.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

function run(command, args) {
  const start = process.hrtime.bigint();
  const r = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 << 20, timeout: 300000 });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (r.error) throw r.error;
  if (r.status !== 0) throw new Error(`${command} ${args.join(' ')}: exit ${r.status}\n${r.stderr}`);
  return { out: r.stdout, seconds };
}

function main() {
  const [nativeSim, webDir, resources, matchesArg] = process.argv.slice(2);
  if (!nativeSim || !webDir || !resources) {
    console.error('usage: sim_test.js NATIVE_SWERVE_SIM WEB_BUILD_DIR RESOURCES [MATCHES]');
    process.exit(2);
  }
  const wasmSim = path.join(webDir, 'swerve-sim.js');
  if (!fs.existsSync(wasmSim)) {
    console.log(`no browser build in ${webDir} (scripts/web build makes it): skipped`);
    process.exit(77);
  }
  const matches = matchesArg || '100';
  // The curver swipes at the ball, so curves, combos and the rating all take part.
  const args = ['--matches', matches, '--seed', '11', '--player', 'curver', '--json', '--resources', resources];
  const native = run(nativeSim, args);
  // Every process of the browser build has the id 42. A folder an earlier run left under the name
  // that id would give must not be read as this run's progress: plant one full of another run's.
  const stale = path.join('/tmp', 'swerve-sim-42');
  const planted = !fs.existsSync(stale);
  let wasm;
  try {
    if (planted) run(nativeSim, ['--matches', '3', '--seed', '5', '--data-dir', stale, '--resources', resources]);
    wasm = run(process.execPath, ['--no-experimental-fetch', wasmSim, ...args]);
  } finally {
    if (planted) fs.rmSync(stale, { recursive: true, force: true });
  }
  const a = native.out.split('\n'), b = wasm.out.split('\n');
  if (a.length !== Number(matches) + 1) {
    console.error(`the native run printed ${a.length - 1} lines for ${matches} matches`);
    process.exit(1);
  }
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) {
      console.error(`match ${i + 1} differs:\n  native ${a[i]}\n  wasm   ${b[i]}`);
      process.exit(1);
    }
  }
  console.log(`${matches} matches, the same JSON; native ${native.seconds.toFixed(2)} s, ` +
              `wasm under node ${wasm.seconds.toFixed(2)} s (${(wasm.seconds / native.seconds).toFixed(2)} x)`);
}

main();
