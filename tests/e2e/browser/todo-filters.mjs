// node todo-filters.mjs URL SCREENSHOTDIR
//
// The workbook's to-do pages and the filter pages in headless Chromium, as people use them, on
// the to-do and filter test project behind the site at URL:
//   1. alice adds a task with a priority and a needed-by date; the add page comes back empty;
//   2. she opens it from the workbook, ticks Done and saves: the workbook shows it done;
//   3. she adds the filter "Mine": Status first, then Date Found (the last 30 days), and saves;
//   4. she picks "Mine" on the defect list, which then shows fewer defects;
//   5. reopened, the filter's summary names both restrictions;
//   6. she opens a workbook item that mirrors a defect: its defect page, whose Cancel goes back to
//      the workbook.
// Writes web-todo-page.png (the task's page with Done ticked) and web-filter-page.png (the filter
// on its Date Found restriction) into SCREENSHOTDIR.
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
} from './common.mjs';

const [base, screenshots] = walkArguments();

const task = { text: 'Water the office plants', priority: 'Before Alpha', neededBy: '12/24/2030' };
const mirroredSummary = 'Nobody reported this one yet';

// Each list is asked for by a URL not used before: the gateway's pages may be kept for minutes.
let visits = 0;
function gateway(page, query) {
  const url = new URL(page.url());
  visits += 1;
  return `${url.origin}${url.pathname}?${query}&visit=${visits}`;
}

// How many records a list page says it holds ("47 Records, Showing 1 to 20").
async function recordsListed(page) {
  const match = /(\d+) Records, Showing/.exec(await expectBody(page, /\d+ Records, Showing/));
  if (!match) fail(`no record count on ${page.url()}:\n${await bodyText(page)}`);
  return Number(match[1]);
}

await runWalk('to-do and filter walk', screenshots, async ({ open, screenshot }) => {
  const alice = await open();
  await logIn(alice, base, 'alice', 'alicepw', 'Defects');
  const cookie = await hidden(alice, 'cookie');
  const allDefects = await recordsListed(alice);

  // 1. A task with a priority and a needed-by date.
  await go(alice, gateway(alice, `command=Workbook&cookie=${cookie}`));
  await follow(alice, alice.locator('input[name="listaction_add"]'));
  await expectPage(alice, 'ContEditToDo', 'new task page');
  await alice.locator('#todo').fill(task.text);
  await alice.locator('#prio').selectOption({ label: task.priority });
  await alice.locator('#bydt').fill(task.neededBy);
  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectPage(alice, 'ContEditToDo', 'next new task page');
  if ((await hidden(alice, 'record')) !== '0' || (await alice.locator('#todo').inputValue()) !== '') {
    fail('the add page did not come back empty after the save');
  }

  // 2. Done, ticked on its edit page.
  await go(alice, gateway(alice, `command=RecordList&cookie=${cookie}&table=task&from=1`));
  await listAction(alice, task.text, 'listaction_edit');
  await expectPage(alice, 'ContEditToDo', "task's page");
  if ((await alice.locator('#prio option:checked').innerText()) !== task.priority) {
    fail(`the task's priority is not ${task.priority}`);
  }
  if ((await alice.locator('#bydt').inputValue()) !== task.neededBy) {
    fail(`the task's needed-by date is not ${task.neededBy}`);
  }
  await alice.locator('#done').check();
  await screenshot(alice, 'web-todo-page.png');
  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectText(alice, 'Workbook');
  const doneRow = alice.locator('tr', { hasText: task.text }).last();
  if (!(await doneRow.innerText()).includes('Done')) {
    fail(`the workbook does not show the task done: ${await doneRow.innerText()}`);
  }

  // 3. The filter "Mine": Status, then Date Found.
  await go(alice, gateway(alice, `command=RecordList&cookie=${cookie}&table=dflt&from=1`));
  await follow(alice, alice.locator('input[name="listaction_add"]'));
  await expectPage(alice, 'ContEditFilter', 'new filter page');
  await alice.locator('#name').fill('Mine');
  await alice.locator('#rsby').selectOption({ label: 'Status' });
  await follow(alice, alice.locator('input[name="contedit_change"]'));
  if ((await hidden(alice, 'subview')) !== '4') fail('the Status restriction is not shown');
  if ((await alice.locator('#name').inputValue()) !== 'Mine') fail('the name is gone after the switch');
  await alice.locator('input[name="BUTN"][value="2"]').check();
  await alice.locator('select[name="LIST"]').selectOption({ label: 'Open' });
  await alice.locator('#rsby').selectOption({ label: 'Date Found' });
  await follow(alice, alice.locator('input[name="contedit_change"]'));
  if ((await hidden(alice, 'subview')) !== '9') fail('the Date Found restriction is not shown');
  await alice.locator('input[name="BUTN"][value="4"]').check();
  await alice.locator('input[name="LAST"]').fill('30');
  await alice.locator('select[name="PERI"]').selectOption({ label: 'Days' });
  await screenshot(alice, 'web-filter-page.png');
  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectPage(alice, 'ContEditFilter', 'next new filter page');
  if ((await alice.locator('#name').inputValue()) !== '') fail('the add page did not come back empty');

  // 4. "Mine" on the defect list.
  await go(alice, gateway(alice, `command=Defects&cookie=${cookie}`));
  await alice.locator('#filter').selectOption({ label: 'Mine' });
  await follow(alice, alice.locator('input[name="UseFilterBtn"]'));
  const filtered = await recordsListed(alice);
  if (!(filtered > 0 && filtered < allDefects)) {
    fail(`"Mine" shows ${filtered} of ${allDefects} defects`);
  }

  // 5. Its summary names both restrictions.
  await go(alice, gateway(alice, `command=RecordList&cookie=${cookie}&table=dflt&from=1`));
  await listAction(alice, 'Mine', 'listaction_edit');
  await expectPage(alice, 'ContEditFilter', "filter's page");
  const summary = await alice.locator('div.summary').innerText();
  if (!summary.includes('Status') || !summary.includes('Date Found')) {
    fail(`the summary does not name Status and Date Found: ${summary}`);
  }
  await follow(alice, alice.locator('input[name="CancelBtn"]'));
  await expectText(alice, 'Records, Showing');

  // 6. A mirror item: the defect's page and back.
  await go(alice, gateway(alice, `command=RecordList&cookie=${cookie}&table=task&from=1`));
  await listAction(alice, mirroredSummary, 'listaction_edit');
  await expectPage(alice, 'ContEditDefect', "mirrored defect's page");
  if ((await alice.locator('input[name="SUMM"]').inputValue()) !== mirroredSummary) {
    fail("the mirror item opened another defect's page");
  }
  await follow(alice, alice.locator('input[name="CancelBtn"]').first());
  await expectText(alice, 'Workbook');
  await expectText(alice, mirroredSummary);
  return `a task added and done; "Mine" shows ${filtered} of ${allDefects} defects; a mirror item opened its defect`;
});
