// node reports.mjs URL SCREENSHOTDIR [USER PASSWORD STORED SHOTS]
//
// The report pages in headless Chromium, as people use them, on the site at URL (the report test
// project as alice, or the demo with its user, password and a stored definition's name given):
//   0. the stored definition STORED ("By type") runs from its row's link in a new window;
//   1. the user presses Add on the report list, picks Distribution and fills the report's page:
//      its name, a title holding markup, defects reported by Type, with totals; the save shows an
//      empty add page of the same type;
//   2. the report list shows it; its row's run link opens the report in a new window, which shows
//      the title as text and the totals;
//   3. the list's run button with its row checked shows the same report on the run page;
//   4. a list report is added with two fields moved into it by the page's Add button, saved, and
//      run from its row's link.
// Writes SHOTS-edit.png (the distribution's page filled in) and SHOTS-run.png (the new window
// with its report) into SCREENSHOTDIR; SHOTS is "web-report" unless given.
//
// Exit status 0 when every step showed what it should; 1 at the first step that did not, at a
// dialog, a script error in a page or any response of 400 or more; 2 for wrong arguments. Each
// step waits a bounded time.
import {
  fail,
  bodyText,
  expectBody,
  expectText,
  follow,
  go,
  hidden,
  expectPage,
  logIn,
  listAction,
  walkArguments,
  runWalk,
  stepTimeoutMs,
  watch,
} from './common.mjs';

const [
  base,
  screenshots,
  user = 'alice',
  password = 'alicepw',
  stored = 'By type',
  shots = 'web-report',
] = walkArguments();

const name = `${user} by type`;
const title = '<img src=x onerror=alert(1)> by type';
const listName = `${user} numbers`;

// Each list is asked for by a URL not used before: the gateway's pages may be kept for minutes.
let visits = 0;
function gateway(page, query) {
  const url = new URL(page.url());
  visits += 1;
  return `${url.origin}${url.pathname}?${query}&visit=${visits}`;
}

async function reportList(page, cookie) {
  await go(page, gateway(page, `command=RecordList&cookie=${cookie}&table=rprt&from=1`));
  await expectText(page, 'Reports');
}

// The new report page of a type, from the list's Add button.
async function newReport(page, cookie, type) {
  await reportList(page, cookie);
  await follow(page, page.locator('input[name="listaction_add"]'));
  await expectPage(page, 'NewReportType', 'new report type page');
  await page.locator(`input[name="reporttype"][value="${type}"]`).check();
  await follow(page, page.locator('input[name="OKBtn"]'));
  await expectPage(page, 'ContEditReport', 'new report page');
}

// The window a row's run link opens, loaded and watched.
async function runFromLink(page, text) {
  const row = page.locator('tr', { hasText: text }).last();
  if ((await row.count()) === 0) fail(`no row shows "${text}" on ${page.url()}:\n${await bodyText(page)}`);
  const [window] = await Promise.all([
    page.context().waitForEvent('page', { timeout: stepTimeoutMs }),
    row.locator('a[href*="RunReport2"]').click(),
  ]);
  watch(window, 'report window');
  await window.waitForLoadState('load', { timeout: stepTimeoutMs });
  return window;
}

await runWalk('report walk', screenshots, async ({ open, screenshot }) => {
  const page = await open();
  await logIn(page, base, user, password, 'Defects');
  const cookie = await hidden(page, 'cookie');

  // 0. A stored definition from its row's link.
  await reportList(page, cookie);
  const storedWindow = await runFromLink(page, stored);
  const storedText = await expectBody(storedWindow, 'Close this window');
  if (!(await storedWindow.locator('table').count())) {
    fail(`"${stored}" shows no report in its window:\n${storedText}`);
  }
  await storedWindow.close();

  // 1. A distribution by type, with totals.
  await newReport(page, cookie, 2);
  await expectText(page, 'Add  Distribution Report');
  await page.locator('#name').fill(name);
  await page.locator('#ttle').fill(title);
  await page.locator('input[name="RPON"][value="2"]').check();
  await page.locator('select[name="POP2"]').selectOption({ label: 'Type' });
  await page.locator('input[name="TOTL"]').check();
  await screenshot(page, `${shots}-edit.png`);
  await follow(page, page.locator('input[name="OKBtn"]'));
  await expectPage(page, 'ContEditReport', 'next new report page');
  if ((await hidden(page, 'record')) !== '0' || (await page.locator('#name').inputValue()) !== '') {
    fail('the add page did not come back empty after the save');
  }

  // 2. Its row's link: the report in a new window.
  await reportList(page, cookie);
  const window = await runFromLink(page, name);
  const shown = await expectBody(window, title);
  if (!/Total/i.test(shown)) fail(`the report window shows no totals:\n${shown}`);
  await screenshot(window, `${shots}-run.png`);
  await window.close();

  // 3. The list's run button.
  await reportList(page, cookie);
  await listAction(page, name, 'listaction_runreport');
  await expectBody(page, title);

  // 4. A list report of two fields, added on its page.
  await newReport(page, cookie, 3);
  await page.locator('#name').fill(listName);
  for (const field of ['No.', 'Summary']) {
    await page.locator('#aval').selectOption({ label: field });
    await follow(page, page.locator('input[name="contedit_add"]'));
    await expectPage(page, 'ContEditReport', 'list report page');
  }
  const chosen = await page.locator('#incl option').allInnerTexts();
  if (chosen.join('|') !== 'No.|Summary') fail(`the report's fields are ${chosen.join('|')}`);
  if ((await page.locator('#name').inputValue()) !== listName) fail('the name is gone after Add');
  await follow(page, page.locator('input[name="OKBtn"]'));
  await expectPage(page, 'ContEditReport', 'next new report page');
  await reportList(page, cookie);
  const listWindow = await runFromLink(page, listName);
  await expectBody(listWindow, 'Summary');
  await listWindow.close();
  return `"${stored}" run; "${name}" saved and run in a new window and from the list; "${listName}" run`;
});
