// The leaderboard page on a phone, as the LeaderboardPage test asks: headless Chromium emulating
// a 390 x 844 CSS-pixel screen at twice the density with touch (the DevTools protocol's device
// metrics override, as a phone lays the page out, not a desktop window made narrow).
//   node tests/services/leaderboard_page.js URL SCREENSHOT
// Prints one JSON object: the page's width against the screen's, and for every row whether its
// rank, name and score lie within the screen and whether the name is cut with an ellipsis.
'use strict';
const path = require('path');
const { Browser } = require(path.join(__dirname, '..', '..', 'web', 'test', 'browser'));

async function main() {
  const [url, screenshot] = process.argv.slice(2);
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage(390, 844, 2, { touch: true });
    await page.navigate(url);
    await page.waitFor('document.readyState === "complete" && document.querySelectorAll("section").length > 0', 30, 'the page');
    const facts = await page.eval(`(() => {
      const inside = (el) => { const r = el.getBoundingClientRect(); return r.left >= 0 && r.right <= window.innerWidth + 0.5; };
      return {
        innerWidth: window.innerWidth,
        scrollWidth: document.documentElement.scrollWidth,
        touch: navigator.maxTouchPoints,
        rows: [...document.querySelectorAll('section li:not(.gap)')].map((li) => {
          const name = li.querySelector('.name');
          return {
            board: li.closest('section').id,
            me: li.classList.contains('me'),
            rank: li.querySelector('.rank').textContent,
            name: name.textContent,
            score: li.querySelector('.score').textContent,
            rankInside: inside(li.querySelector('.rank')),
            scoreInside: inside(li.querySelector('.score')),
            nameInside: inside(name),
            cut: name.scrollWidth > name.clientWidth,
            ellipsis: getComputedStyle(name).textOverflow,
          };
        }),
      };
    })()`);
    if (screenshot) await page.screenshot(screenshot);
    process.stdout.write(JSON.stringify(facts) + '\n');
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
