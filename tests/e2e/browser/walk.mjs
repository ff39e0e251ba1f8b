// node walk.mjs URL SCREENSHOTDIR
//
// Walks the web road in headless Chromium as a person would: opens URL (the site's root), follows
// it to the log-in page, logs in as alice / alice, sets two records per page in the preferences,
// pages on, sorts by a heading and puts a new heading in the third column. Writes
// web-defect-list.png and web-set-columns.png into SCREENSHOTDIR.
//
// Exit status 0 when every step showed what it should; 1 at the first step that did not, at a
// dialog, a script error in a page, a failed request or any response of 400 or more; 2 for wrong
// arguments. Each step waits a bounded time, so a server that never answers fails the walk rather
// than hanging it.
import { fail, expectText, follow, go, walkArguments, runWalk } from './common.mjs';

const [base, screenshots] = walkArguments();

// The list's column headings as shown, left to right.
async function headings(page) {
  return (await page.locator('a[href*="command=SortOnColumn"]').allInnerTexts()).map((t) =>
    t.trim(),
  );
}

await runWalk('walk', screenshots, async ({ open, screenshot }) => {
  const page = await open();

  // The root leads on to the log-in page.
  await go(page, new URL('/', base).href);
  await page.waitForURL('**/knweb/login.htm');

  await page.locator('#uname').fill('alice');
  await page.locator('#pword').fill('alice');
  await follow(page, page.locator('input[name="LoginBtn"]'));
  await expectText(page, '6 Records');

  await follow(page, page.getByRole('link', { name: 'Preferences' }));
  await page.locator('#rppg').fill('2');
  await follow(page, page.locator('input[name="OKBtn"]'));
  await expectText(page, 'Showing 1 to 2');

  await follow(page, page.getByRole('link', { name: 'Next', exact: true }));
  await expectText(page, 'Showing 3 to 4');

  // Sorting by a heading marks it.
  const before = await headings(page);
  if (before.length < 3) fail(`expected at least three headings, got ${JSON.stringify(before)}`);
  const sortBy = before.findIndex((h) => !h.includes("'"));
  if (sortBy < 0) fail(`every heading is marked already: ${JSON.stringify(before)}`);
  await follow(page, page.locator('a[href*="command=SortOnColumn"]').nth(sortBy));
  const sorted = await headings(page);
  // The first sort column's heading carries one apostrophe.
  if (sorted[sortBy] !== `${before[sortBy]}'`) {
    fail(`heading ${sortBy + 1} shows no sort mark after the click: ${JSON.stringify(sorted)}`);
  }

  // A heading not in the list yet goes into the third column.
  await follow(page, page.locator('a[href*="command=LoadEditColHead"]'));
  await expectText(page, 'Columns of the');
  const third = page.locator('select[name="CNM2"]');
  const options = await third.locator('option').evaluateAll((list) =>
    list.map((o) => ({ value: o.value, text: o.textContent.trim() })),
  );
  const shown = new Set(sorted.map((h) => h.replace(/'/g, '').trim()));
  // Value 0 is the empty column.
  const chosen = options.find((o) => o.value !== '0' && o.text && !shown.has(o.text));
  if (!chosen) fail(`no heading left to choose among ${JSON.stringify(options)}`);
  await third.selectOption(chosen.value);
  await screenshot(page, 'web-set-columns.png');
  await follow(page, page.locator('input[name="OKBtn"]'));
  const after = await headings(page);
  if (after[2]?.replace(/'/g, '').trim() !== chosen.text) {
    fail(`expected "${chosen.text}" to head column 3, got ${JSON.stringify(after)}`);
  }
  await screenshot(page, 'web-defect-list.png');
  return `walked: headings ${JSON.stringify(after)}`;
});
