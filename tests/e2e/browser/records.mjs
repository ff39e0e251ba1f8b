// node records.mjs URL SCREENSHOTDIR
//
// The record pages in headless Chromium, as people use them, on the web test project behind the
// site at URL:
//   1. alice adds a user from the user list, typing on the Info, Mail and CPU tabs, and saves; the
//      add page comes back empty for the next one;
//   2. she adds the group "Interns" from the group list with that user as its member and every
//      right unchecked, and saves;
//   3. the new user logs in: the defect list answers "Security Error";
//   4. alice opens bob's record; erin, in a browser of her own, opens it too and sees "In use by:"
//      with Close, which takes her back to the list.
// Writes web-user-page.png (the new user's CPU tab, filled) and web-group-rights.png (the group's
// rights tab, all unchecked) into SCREENSHOTDIR.
//
// Exit status 0 when every step showed what it should; 1 at the first step that did not, at a
// dialog, a script error in a page or any response of 400 or more; 2 for wrong arguments. Each
// step waits a bounded time.
import {
  fail,
  expectText,
  follow,
  go,
  hidden,
  expectPage,
  logIn,
  gateway,
  listAction,
  linkCookie,
  walkArguments,
  runWalk,
} from './common.mjs';

const [base, screenshots] = walkArguments();

const newUser = { first: 'Ivy', last: 'Intern', login: 'ivy', password: 'IvyPw' };

await runWalk('record walk', screenshots, async ({ open, screenshot }) => {
  const alice = await open('alice');
  const erin = await open('erin');
  const ivy = await open('ivy');

  // 1. A new user over three tabs.
  await logIn(alice, base, 'alice', 'alicepw', 'Defects');
  const cookie = await hidden(alice, 'cookie');
  await go(alice, gateway(alice, `command=Users&cookie=${cookie}`));
  await follow(alice, alice.locator('input[name="listaction_add"]'));
  await expectPage(alice, 'ContEditUser', 'new user page');
  await alice.locator('input[name="FNAM"]').fill(newUser.first);
  await alice.locator('input[name="LNAM"]').fill(newUser.last);
  await alice.locator('input[name="UNAM"]').fill(newUser.login);
  await alice.locator('input[name="PWRD"]').fill(newUser.password);
  await alice.locator('input[name="pwconfirm"]').fill(newUser.password);
  await follow(alice, alice.locator('input[name="contedit_mail"]'));
  await alice.locator('input[name="MLED"]').check();
  await follow(alice, alice.locator('input[name="contedit_cpu"]'));
  if ((await alice.locator('input[name="FNAM"]').inputValue()) !== newUser.first) {
    fail('the first name typed on Info is gone on the CPU tab');
  }
  await alice.locator('input[name="CPUT"]').fill('Chromium CPU');
  await screenshot(alice, 'web-user-page.png');
  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectPage(alice, 'ContEditUser', 'next new user page');
  if ((await hidden(alice, 'record')) !== '0' || (await alice.locator('input[name="FNAM"]').inputValue()) !== '') {
    fail('the add page did not come back empty after the save');
  }

  // 2. The group "Interns" with that user and no rights.
  await go(alice, gateway(alice, `command=RecordList&cookie=${cookie}&from=1&table=ugrp`));
  await follow(alice, alice.locator('input[name="listaction_add"]'));
  await expectPage(alice, 'ContEditGroup', 'new group page');
  await alice.locator('input[name="NAME"]').fill('Interns');
  const available = alice.locator('select[name="aval" i] option', { hasText: newUser.last });
  if ((await available.count()) === 0) fail(`${newUser.last} is not among the available users`);
  await alice.locator('select[name="aval" i]').selectOption(await available.first().getAttribute('value'));
  await follow(alice, alice.locator('input[name="contedit_add"]'));
  const members = await alice.locator('select[name="ingp" i] option').allInnerTexts();
  if (!members.some((text) => text.includes(newUser.last))) {
    fail(`${newUser.last} is not a member after adding: ${JSON.stringify(members)}`);
  }
  await follow(alice, alice.locator('input[name="contedit_security"]'));
  const rights = alice.locator('input[name="SCMD"]');
  if ((await rights.count()) === 0) fail('the rights tab shows no rights');
  for (const box of await rights.all()) await box.uncheck();
  await screenshot(alice, 'web-group-rights.png');
  await follow(alice, alice.locator('input[name="OKBtn"]'));
  await expectPage(alice, 'ContEditGroup', 'next new group page');
  // A URL not visited before: the gateway's pages may be kept for minutes.
  await go(alice, gateway(alice, `command=RecordList&cookie=${cookie}&table=ugrp&from=1`));
  await expectText(alice, 'Interns');

  // 3. The new user may not see the defects.
  await logIn(ivy, base, newUser.login, newUser.password.toLowerCase(), 'Defects');
  await expectText(ivy, 'Security Error');

  // 4. A user alice holds, as erin sees it.
  await go(alice, gateway(alice, `command=Users&cookie=${cookie}`));
  await listAction(alice, 'bob', 'listaction_edit');
  await expectPage(alice, 'ContEditUser', "bob's page");
  await logIn(erin, base, 'erin', 'erinpw', 'Defects');
  const erinCookie = await linkCookie(erin);
  await go(erin, gateway(erin, `command=Users&cookie=${erinCookie}`));
  await listAction(erin, 'bob', 'listaction_edit');
  await expectText(erin, 'In use by:');
  await follow(erin, erin.locator('input[name="CancelBtn"]'));
  await expectText(erin, 'Records, Showing');
  await follow(alice, alice.locator('input[name="CancelBtn"]'));
  return 'a user and a group added; the group keeps its member from the defects; a held record shows in use';
});
