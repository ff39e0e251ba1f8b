// What the browser walks share: the run of a walk (its arguments, Chromium, its browsers and its
// exit status), the bounded waits of each step, the watch that turns a dialog, a script error, a
// failed request or a response of 400 or more into a problem, and the steps every walk takes (log
// in, follow a link, check a list row, read a page).
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

// Chromium must not reach out on this closed network: every background connection would be
// refused, and its start looks up hosts it cannot reach.
const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
];
export const stepTimeoutMs = 15000;

// What went wrong besides the step that failed; a walk fails when any is left at its end.
const problems = [];

export function fail(message) {
  throw new Error(message);
}

export async function bodyText(page) {
  return page.locator('body').innerText().catch(() => '(no page)');
}

export async function expectText(page, text) {
  try {
    await page.getByText(text, { exact: false }).first().waitFor({ timeout: stepTimeoutMs });
  } catch {
    fail(`expected "${text}" on ${page.url()}; the page says:\n${await bodyText(page)}`);
  }
}

// Clicks what leads to another page and waits until that page has loaded.
export async function follow(page, locator) {
  await Promise.all([
    page.waitForEvent('load', { timeout: stepTimeoutMs }),
    locator.click({ timeout: stepTimeoutMs }),
  ]);
}

export async function go(page, url) {
  await page.goto(url, { timeout: stepTimeoutMs });
}

export async function hidden(page, name) {
  return page.locator(`input[name="${name}"]`).first().inputValue();
}

// Waits until the page's first form names command, for at most a step's time: a read that failed
// (the page still changing) is no answer, and is made again.
export async function expectPage(page, command, what) {
  try {
    await page.waitForFunction(
      (expected) => document.querySelector('input[name="command"]')?.value === expected,
      command,
      { timeout: stepTimeoutMs },
    );
  } catch {
    fail(`expected the ${what} (${command}) at ${page.url()}; the page says:\n${await bodyText(page)}`);
  }
}

// The page's text once it shows what (text it holds, or a RegExp it matches), waited for as a step
// is; a page that does not within the step's time fails the walk with what it says.
export async function expectBody(page, what) {
  const pattern = what instanceof RegExp ? { source: what.source, flags: what.flags } : null;
  try {
    await page.waitForFunction(
      ({ text, pattern }) => {
        const body = document.body?.innerText ?? '';
        return pattern ? new RegExp(pattern.source, pattern.flags).test(body) : body.includes(text);
      },
      { text: pattern ? null : what, pattern },
      { timeout: stepTimeoutMs },
    );
  } catch {
    fail(`expected ${what} on ${page.url()}; the page says:\n${await bodyText(page)}`);
  }
  return bodyText(page);
}

// who names the browser in the problems it reports, when a walk drives more than one. A walk
// watches a window a page opens (a link with a target) itself.
export function watch(page, who = '') {
  const by = who ? `${who}: ` : '';
  page.on('dialog', (dialog) => {
    problems.push(`${by}a ${dialog.type()} dialog on ${page.url()}: ${dialog.message()}`);
    dialog.dismiss().catch(() => {});
  });
  page.on('pageerror', (error) => problems.push(`${by}script error on ${page.url()}: ${error.message}`));
  page.on('response', (response) => {
    if (response.status() >= 400) {
      problems.push(`${by}${response.status()} for ${response.request().method()} ${response.url()}`);
    }
  });
  page.on('requestfailed', (request) =>
    problems.push(`${by}${request.method()} ${request.url()} failed: ${request.failure()?.errorText}`),
  );
}

// Logs in from the site's log-in page at base, starting at the page startAt names.
export async function logIn(page, base, user, password, startAt) {
  await go(page, new URL('/knweb/login.htm', base).href);
  await page.locator('input[name="startat"]').evaluate((input, value) => {
    input.value = value;
  }, startAt);
  await page.locator('#uname').fill(user);
  await page.locator('#pword').fill(password);
  await follow(page, page.locator('input[name="LoginBtn"]'));
}

// The gateway's URL with query, from a page the gateway made.
export function gateway(page, query) {
  const url = new URL(page.url());
  return `${url.origin}${url.pathname}?${query}`;
}

// Checks the list row that shows text and presses the list button.
export async function listAction(page, text, button) {
  const row = page.locator('tr', { hasText: text }).last();
  if ((await row.count()) === 0) fail(`no row shows "${text}" on ${page.url()}:\n${await bodyText(page)}`);
  await row.locator('input[type="checkbox" i]').first().check();
  await follow(page, page.locator(`input[name="${button}"]`));
}

// The session cookie of the first link on the page that carries one.
export async function linkCookie(page) {
  const link = await page.locator('a[href*="cookie="]').first().getAttribute('href');
  return new URL(link, page.url()).searchParams.get('cookie');
}

// The walk's command line, `node SCRIPT URL SCREENSHOTDIR ...`, after node's version is printed:
// more names the arguments after those two. Answers them all, each a string; without them it
// exits with status 2 and the usage.
export function walkArguments(...more) {
  console.log(`node ${process.version}`);
  const names = ['URL', 'SCREENSHOTDIR', ...more];
  const values = process.argv.slice(2);
  if (names.some((_, i) => !values[i])) {
    console.error(`usage: node ${path.basename(process.argv[1])} ${names.join(' ')}`);
    process.exit(2);
  }
  return values;
}

// Runs the walk what (named so in its failure): Chromium starts and steps runs with
//   open(who)              a new page in a browser of its own (no cookies shared), watched; who
//                          names it in the problems;
//   screenshot(page, name) the whole page written to name in the folder screenshots.
// steps answers the line printed when the walk went well. The exit status is 0 when steps ended
// with no problem left, else 1 with what went wrong on standard error; Chromium is closed either
// way.
export async function runWalk(what, screenshots, steps) {
  let browser;
  try {
    mkdirSync(screenshots, { recursive: true });
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: chromiumArgs,
      timeout: 30000,
    });
    const open = async (who = '') => {
      const context = await browser.newContext();
      context.setDefaultTimeout(stepTimeoutMs);
      context.setDefaultNavigationTimeout(stepTimeoutMs);
      const page = await context.newPage();
      watch(page, who);
      return page;
    };
    const screenshot = (page, name) =>
      page.screenshot({ path: path.join(screenshots, name), fullPage: true });
    const done = await steps({ open, screenshot });
    if (problems.length > 0) fail(problems.join('\n'));
    console.log(done);
  } catch (error) {
    console.error(`${what} failed: ${error.message}`);
    for (const problem of problems) console.error(problem);
    process.exitCode = 1;
  } finally {
    await browser?.close().catch(() => {});
  }
}
