// node bulk.mjs URL SCREENSHOTDIR
//
// The public bug form and the defect list's actions on checked rows, in headless Chromium, on the
// web test project behind the site at URL:
//   1. a fresh browser, logged in nowhere, fills /knweb/reportbug.htm and sends it: the site's
//      thank-you page;
//   2. alice finds the report and one more defect with Find (by summary), checks both, presses
//      Assign, picks erin and confirms: both rows read assigned to erin;
//   3. she checks the report (unnumbered) and presses Number: it shows the next number;
//   4. she checks both and presses Merge, confirms: one row is left;
//   5. she checks it and presses Delete, presses OK on the confirm page: the row is gone.
// Writes web-bug-form.png (the filled bug form) and web-confirm-delete.png (the confirm page) into
// SCREENSHOTDIR.
//
// Exit status 0 when every step showed what it should; 1 at the first step that did not, at a
// dialog, at a script error in a page, or at any response of 400 or more; 2 for wrong arguments.
// Each step waits a bounded time, so a server that never answers fails the run rather than
// hanging it.
import {
  fail,
  expectBody,
  expectText,
  follow,
  go,
  logIn,
  walkArguments,
  runWalk,
} from './common.mjs';

const [base, screenshots] = walkArguments();

// Defect 33 of the project is "Login page misspelled 33"; the report shares the words searched.
const reportSummary = 'Chromium reports: login page misspelled 33 times';
const searched = 'misspelled 33';
const otherDefect = 33;
// The project's last defect number before the report.
const nextNumber = 47;

// The list's rows: record id (the check box's value) and the row's cells as shown.
async function rows(page) {
  return page.locator('tr:has(input[type="checkbox" i][name^="SEL"])').evaluateAll((list) =>
    list.map((tr) => ({
      id: Number(tr.querySelector('input[type="checkbox" i]').value),
      cells: Array.from(tr.querySelectorAll('td')).map((td) => td.innerText.trim()),
    })),
  );
}

async function check(page, ids) {
  for (const id of ids) {
    await page.locator(`input[type="checkbox" i][name^="SEL"][value="${id}"]`).check();
  }
}

async function press(page, button) {
  await follow(page, page.locator(`input[name="${button}"]`).first());
}

await runWalk('bulk walk', screenshots, async ({ open, screenshot }) => {
  // 1. The bug form, from a browser that never logged in.
  const form = await open('anyone');
  await go(form, new URL('/knweb/reportbug.htm', base).href);
  await form.locator('[name="SUMM"]').fill(reportSummary);
  for (const [name, value] of [
    ['DESC', 'Typed into the public form,\nover two lines.'],
    ['FNAM', 'Rita'],
    ['LNAM', 'Reporter'],
    ['EMAL', 'rita@example.com'],
  ]) {
    if ((await form.locator(`[name="${name}"]`).count()) > 0) {
      await form.locator(`[name="${name}"]`).first().fill(value);
    }
  }
  await screenshot(form, 'web-bug-form.png');
  await follow(form, form.locator('input[type="submit" i], button[type="submit" i]').first());
  const thanks = await expectBody(form, /thank/i);
  if (/error/i.test(await form.title())) {
    fail(`the report was not thanked at ${form.url()}:\n${thanks}`);
  }
  await form.context().close();

  // 2. alice finds the report and defect 33, and assigns both to erin.
  const alice = await open('alice');
  await logIn(alice, base, 'alice', 'alicepw', 'Defects');
  await expectText(alice, 'Records, Showing');

  await press(alice, 'listaction_find');
  const where = alice.locator('[name="lookwhere"]');
  if ((await where.count()) > 0) {
    const kind = await where.first().evaluate((e) => `${e.tagName}:${e.type}`);
    if (kind.startsWith('SELECT')) await where.first().selectOption('1');
    else if (kind.endsWith('radio')) await alice.locator('[name="lookwhere"][value="1"]').check();
  }
  await alice.locator('[name="lookfor"]').fill(searched);
  await follow(alice, alice.locator('input[type="submit" i]:not([name="CancelBtn"]), input[type="image" i]:not([name="CancelBtn"])').first());
  let found = await rows(alice);
  const report = found.find((row) => row.cells.some((cell) => cell === reportSummary));
  if (found.length !== 2 || !report || !found.some((row) => row.id === otherDefect)) {
    fail(`Find "${searched}" should list the report and defect ${otherDefect}: ${JSON.stringify(found)}`);
  }
  if (report.cells.some((cell) => cell === String(nextNumber))) {
    fail(`the report came numbered: ${JSON.stringify(report)}`);
  }

  await check(alice, [report.id, otherDefect]);
  await press(alice, 'listaction_assign');
  await alice.locator('select[name="ENAM"]').selectOption({ label: 'erin' });
  await press(alice, 'OKBtn');
  await expectText(alice, 'Records, Showing');
  found = await rows(alice);
  for (const id of [report.id, otherDefect]) {
    const row = found.find((r) => r.id === id);
    if (!row || !row.cells.some((cell) => /assigned to erin/i.test(cell))) {
      fail(`record ${id} does not read assigned to erin: ${JSON.stringify(found)}`);
    }
  }

  // 3. Number gives the report the next number.
  await check(alice, [report.id]);
  await press(alice, 'listaction_number');
  found = await rows(alice);
  const numbered = found.find((r) => r.id === report.id);
  if (!numbered || !numbered.cells.includes(String(nextNumber))) {
    fail(`the report did not get number ${nextNumber}: ${JSON.stringify(found)}`);
  }

  // 4. Merge of the two leaves one.
  await check(alice, [report.id, otherDefect]);
  await press(alice, 'listaction_merge');
  await press(alice, 'OKBtn');
  await expectText(alice, 'Records, Showing');
  found = await rows(alice);
  if (found.length !== 1 || found[0].id !== Math.min(report.id, otherDefect)) {
    fail(`the merge should leave record ${Math.min(report.id, otherDefect)} alone: ${JSON.stringify(found)}`);
  }

  // 5. Delete, confirmed, removes the checked row.
  const left = found[0].id;
  await check(alice, [left]);
  await press(alice, 'listaction_delete');
  await screenshot(alice, 'web-confirm-delete.png');
  await press(alice, 'OKBtn');
  await expectText(alice, 'Records');
  found = await rows(alice);
  if (found.some((r) => r.id === left)) fail(`record ${left} is still listed: ${JSON.stringify(found)}`);
  return `report ${report.id} thanked, assigned, numbered ${nextNumber}, merged; ${left} deleted`;
});
