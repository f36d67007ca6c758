// A throwaway certificate for the page's server on loopback, and the Chromium option that trusts
// it: a browser asks for brotli only over HTTPS, and caches only what came over a trusted one.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Resolves to { serverArgs, browserArgs, remove }; needs the openssl program.
function loopbackCertificate() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'swerve-tls-'));
  const key = path.join(dir, 'key.pem'), cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
  { stdio: ['ignore', 'ignore', 'pipe'] });
  // Chromium trusts a certificate by the hash of its public key.
  const pub = execFileSync('openssl', ['x509', '-in', cert, '-pubkey', '-noout']);
  const der = execFileSync('openssl', ['pkey', '-pubin', '-outform', 'der'], { input: pub });
  const spki = require('crypto').createHash('sha256').update(der).digest('base64');
  return {
    serverArgs: ['--tls', key, cert],
    browserArgs: [`--ignore-certificate-errors-spki-list=${spki}`],
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

module.exports = { loopbackCertificate };
