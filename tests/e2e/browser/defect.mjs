// node defect.mjs URL SCREENSHOTDIR PROJECT KNTOOL
//
// The defect page in headless Chromium, as people use it, on the web test project with its
// hostile defect (tests/support/HostileDefectProject.h) behind the site at URL:
//   1. alice logs in straight to a new defect, types a summary and a description, puts erin on the
//      notification list on the notify tab, comes back to the detail tab (what she typed is still
//      there) and saves; the defect list shows the new defect with its number;
//   2. she opens it by that number, presses Fix, enters 1.5 hours and confirms: the history tab
//      shows the fix; meanwhile erin, in a browser of her own, opens the same defect and sees
//      "In use by:" with nothing to press but Close; alice saves and the defect reads "Fixed";
//   3. she opens the hostile defect (a workaround beginning with a line end, a dated entry, an
//      entry on a configuration of its own), visits every tab and saves without touching
//      anything: the stored defect (read by `KNTOOL store read PROJECT dfct 47`) is the same bytes
//      and no inter-user message was posted (`KNTOOL store dump PROJECT`).
// Writes web-defect-page.png (the new defect's page, filled) and web-defect-event-fix.png (the
// fix's page) into SCREENSHOTDIR.
//
// Exit status 0 when every step showed what it should; 1 at the first step that did not, at a
// script error in a page, or at any response of 400 or more; 2 for wrong arguments. Each step
// waits a bounded time, so a server that never answers fails the run rather than hanging it.
import {
  fail,
  bodyText,
  expectText,
  follow,
  go,
  hidden,
  logIn,
  gateway,
  linkCookie,
  walkArguments,
  runWalk,
  stepTimeoutMs,
} from './common.mjs';
import { execFileSync } from 'node:child_process';

const [base, screenshots, project, kntool] = walkArguments('PROJECT', 'KNTOOL');

const hostileDefect = 47;
const summary = 'Chromium types a summary';
const description = 'Typed in Chromium,\nover two lines.';

// A defect page: its form's hidden state, and the summary field.
async function expectDefectPage(page, what) {
  try {
    await page.locator('input[name="SUMM"]').first().waitFor({ state: 'attached', timeout: stepTimeoutMs });
  } catch {
    fail(`expected the defect page (${what}) at ${page.url()}; the page says:\n${await bodyText(page)}`);
  }
}

function stored(id) {
  return execFileSync(kntool, ['store', 'read', project, 'dfct', String(id)]);
}

// The 'msgs' table's next id: every message ever posted counts, read or not.
function messagesPosted() {
  const dump = execFileSync(kntool, ['store', 'dump', project]).toString();
  const match = /table 'msgs': \d+ records, next id (\d+)/.exec(dump);
  return match ? Number(match[1]) - 1 : 0;
}

await runWalk('defect walk', screenshots, async ({ open, screenshot }) => {
  const alice = await open('alice');
  const erin = await open('erin');

  // 1. A new defect, typed across the tabs.
  await logIn(alice, base, 'alice', 'alicepw', 'LoadAddDefect');
  await expectDefectPage(alice, 'after logging in to a new defect');
  const cookie = await hidden(alice, 'cookie');
  await alice.locator('input[name="SUMM"]').fill(summary);
  await alice.locator('textarea[name="DESC"]').fill(description);
  await follow(alice, alice.locator('input[name="contedit_notify"]'));
  await alice.locator('select[name="aval"]').selectOption({ label: 'erin' });
  await follow(alice, alice.locator('input[name="contedit_add"]'));
  const notified = await alice.locator('select[name="ntfy"] option').allInnerTexts();
  if (!notified.some((text) => text.trim() === 'erin')) {
    fail(`erin is not on the notification list: ${JSON.stringify(notified)}`);
  }
  await follow(alice, alice.locator('input[name="contedit_detail"]'));
  const keptSummary = await alice.locator('input[name="SUMM"]').inputValue();
  const keptDescription = await alice.locator('textarea[name="DESC"]').inputValue();
  if (keptSummary !== summary || keptDescription !== description) {
    fail(`the detail tab lost what was typed: ${JSON.stringify([keptSummary, keptDescription])}`);
  }
  await screenshot(alice, 'web-defect-page.png');
  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectDefectPage(alice, 'the next new defect after the save');

  await go(alice, gateway(alice, `command=Defects&cookie=${cookie}`));
  const row = alice.locator('tr', { hasText: summary });
  if ((await row.count()) !== 1) fail(`the list shows "${summary}" ${await row.count()} times`);
  const cells = (await row.locator('td').allInnerTexts()).map((t) => t.trim());
  const number = cells.find((t) => /^\d+$/.test(t));
  if (!number) fail(`the new defect's row shows no number: ${JSON.stringify(cells)}`);

  // 2. Fixed while erin looks on.
  await go(alice, gateway(alice, `command=GotoDefect&cookie=${cookie}&defectnumber=${number}&action=LoadEditDefect`));
  await expectDefectPage(alice, `defect ${number}`);
  if ((await alice.locator('input[name="SUMM"]').inputValue()) !== summary) {
    fail(`defect ${number} is not the new defect`);
  }
  const record = await hidden(alice, 'record');
  await follow(alice, alice.locator('input[name="listaction_fix"]'));
  await alice.locator('input[name="FIXT"]').fill('1.5');
  await screenshot(alice, 'web-defect-event-fix.png');
  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectDefectPage(alice, 'back from the fix');
  await follow(alice, alice.locator('input[name="contedit_history"]'));
  await expectText(alice, 'Fixed by alice');

  await logIn(erin, base, 'erin', 'erinpw', 'Defects');
  const erinCookie = await linkCookie(erin);
  await go(erin, gateway(erin, `command=LoadEditDefect&cookie=${erinCookie}&record=${record}&history=0&subview=1&viewmode=1&reportedby=1`));
  await expectText(erin, 'In use by:');
  // The tabs still switch; nothing else but Close acts on the defect.
  const tabs = ['contedit_detail', 'contedit_history', 'contedit_workaround', 'contedit_notify'];
  const buttons = (
    await erin.locator('input[type="submit" i], input[type="image" i]').evaluateAll((list) =>
      list.map((input) => `${input.name}=${input.value}`),
    )
  ).filter((button) => !tabs.includes(button.split('=')[0]) && button.split('=')[0] !== 'ChangeReportedBy');
  if (buttons.length !== 1 || buttons[0] !== 'CancelBtn=Close') {
    fail(`erin may press more than Close on a defect in use: ${JSON.stringify(buttons)}`);
  }

  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectText(alice, 'Records, Showing');
  // A URL not visited before: the gateway's pages may be kept for minutes.
  await go(alice, gateway(alice, `command=LoadEditDefect&cookie=${cookie}&record=${record}&history=0&subview=2&viewmode=1&reportedby=1`));
  await expectText(alice, 'Status Fixed');
  await follow(alice, alice.locator('input[name="CancelBtn"]'));

  // 3. The hostile defect, every tab visited, saved untouched.
  const before = stored(hostileDefect);
  const messages = messagesPosted();
  await go(alice, gateway(alice, `command=LoadEditDefect&cookie=${cookie}&record=${hostileDefect}&history=0&subview=1&viewmode=1&reportedby=1`));
  await expectDefectPage(alice, 'the hostile defect');
  for (const tab of ['contedit_history', 'contedit_workaround', 'contedit_notify', 'contedit_detail']) {
    await follow(alice, alice.locator(`input[name="${tab}"]`));
    await expectDefectPage(alice, `the hostile defect's ${tab}`);
  }
  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectText(alice, 'Records, Showing');
  if (!stored(hostileDefect).equals(before)) fail('the untouched save changed the stored defect');
  if (messagesPosted() !== messages) fail('the untouched save posted a change message');
  return `defect ${number} added, fixed and saved; the hostile defect saved untouched`;
});
