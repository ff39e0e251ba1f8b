// node walk.mjs URL SCREENSHOTDIR
//
// Walks the web road in headless Chromium as a person would: opens URL (the site's root), follows
// it to the log-in page, logs in as alice / alice, sets two records per page in the preferences,
// pages on, sorts by a heading and puts a new heading in the third column. Writes
// web-defect-list.png and web-set-columns.png into SCREENSHOTDIR.
//
// Exit status 0 when every step showed what it should; 1 at the first step that did not, at a
// script error in a page, or at any response of 400 or more; 2 for wrong arguments. Each step
// waits a bounded time, so a server that never answers fails the walk rather than hanging it.
import { chromium } from 'playwright-core';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

console.log(`node ${process.version}`);

const [base, screenshots] = process.argv.slice(2);
if (!base || !screenshots) {
  console.error('usage: node walk.mjs URL SCREENSHOTDIR');
  process.exit(2);
}

// Chromium must not reach out on this closed network: every background connection would be
// refused, and its start looks up hosts it cannot reach.
const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
];
const stepTimeoutMs = 15000;

const problems = [];
const profile = mkdtempSync(path.join(tmpdir(), 'korrin-walk-'));
let context;

function fail(message) {
  throw new Error(message);
}

async function expectText(page, text) {
  try {
    await page.getByText(text, { exact: false }).first().waitFor({ timeout: stepTimeoutMs });
  } catch {
    const body = await page.locator('body').innerText().catch(() => '(no page)');
    fail(`expected "${text}" on ${page.url()}; the page says:\n${body}`);
  }
}

// Clicks what leads to another page and waits until that page has loaded.
async function follow(page, locator) {
  await Promise.all([
    page.waitForEvent('load', { timeout: stepTimeoutMs }),
    locator.click({ timeout: stepTimeoutMs }),
  ]);
}

// The list's column headings as shown, left to right.
async function headings(page) {
  return (await page.locator('a[href*="command=SortOnColumn"]').allInnerTexts()).map((t) =>
    t.trim(),
  );
}

try {
  mkdirSync(screenshots, { recursive: true });
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    timeout: 30000,
  });
  context.setDefaultTimeout(stepTimeoutMs);
  context.setDefaultNavigationTimeout(stepTimeoutMs);
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (error) => problems.push(`script error on ${page.url()}: ${error.message}`));
  page.on('response', (response) => {
    if (response.status() >= 400) {
      problems.push(`${response.status()} for ${response.request().method()} ${response.url()}`);
    }
  });
  page.on('requestfailed', (request) =>
    problems.push(`${request.method()} ${request.url()} failed: ${request.failure()?.errorText}`),
  );

  // The root leads on to the log-in page.
  await page.goto(new URL('/', base).href, { timeout: stepTimeoutMs });
  await page.waitForURL('**/knweb/login.htm', { timeout: stepTimeoutMs });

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
  await page.screenshot({ path: path.join(screenshots, 'web-set-columns.png'), fullPage: true });
  await follow(page, page.locator('input[name="OKBtn"]'));
  const after = await headings(page);
  if (after[2]?.replace(/'/g, '').trim() !== chosen.text) {
    fail(`expected "${chosen.text}" to head column 3, got ${JSON.stringify(after)}`);
  }
  await page.screenshot({ path: path.join(screenshots, 'web-defect-list.png'), fullPage: true });

  if (problems.length > 0) fail(problems.join('\n'));
  console.log(`walked: headings ${JSON.stringify(after)}`);
} catch (error) {
  console.error(`walk failed: ${error.message}`);
  for (const problem of problems) console.error(problem);
  process.exitCode = 1;
} finally {
  await context?.close().catch(() => {});
  rmSync(profile, { recursive: true, force: true });
}
