import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, eventually } from './harness.mjs';

// The content security policy as the page's document gets it: script only
// from the page's own files, nothing from another origin. Each attempt is
// made from inside the page, as injected text would make it, and must be
// refused by the browser with the directive that refused it.
const app = appForTests();

test('the page refuses inline script, eval and other origins', async () => {
  const { page } = app;
  await page.getByText('设置主密码以保护数据').waitFor();
  // The test's own code reaches the page through the browser's debugging
  // protocol, which the policy does not cover; what it then adds to the
  // document, or asks the page to run, the policy does.
  await page.evaluate(() => {
    window.__violated = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violated.push(e.effectiveDirective));
  });
  const cases = [
    {
      name: 'an inline script element',
      run: () => {
        const s = document.createElement('script');
        s.textContent = 'window.__inlineRan = true;';
        document.head.append(s);
        return window.__inlineRan === true ? 'ran' : 'blocked';
      },
      directive: 'script-src-elem',
    },
    {
      name: 'an inline event handler',
      run: () => {
        const img = document.createElement('img');
        img.setAttribute('onerror', 'window.__handlerRan = true;');
        img.src = '/no-such-image.png';
        document.body.append(img);
        return new Promise((r) => setTimeout(() => r(window.__handlerRan === true ? 'ran' : 'blocked'), 300));
      },
      directive: 'script-src-attr',
    },
    {
      // From a task of the page's own, not from the test's evaluation.
      name: 'eval',
      run: () =>
        new Promise((r) => {
          setTimeout(() => {
            try {
              // biome-ignore lint/security/noGlobalEval: the call the policy must refuse
              r(globalThis.eval('1 + 1') === 2 ? 'ran' : 'blocked');
            } catch (e) {
              r(`threw ${e.name}`);
            }
          }, 0);
        }),
      directive: 'script-src',
    },
    {
      name: 'a request to another origin',
      run: () =>
        fetch('http://127.0.0.2:9/').then(
          () => 'answered',
          () => 'refused',
        ),
      directive: 'connect-src',
    },
    {
      name: 'an image from another origin',
      run: () =>
        new Promise((r) => {
          const img = new Image();
          img.onload = () => r('loaded');
          img.onerror = () => r('refused');
          img.src = 'http://127.0.0.2:9/x.png';
        }),
      directive: 'img-src',
    },
  ];
  for (const c of cases) {
    await page.evaluate(() => {
      window.__violated = [];
    });
    const outcome = await page.evaluate(c.run);
    assert.ok(!['ran', 'answered', 'loaded'].includes(outcome), `${c.name}: ${outcome}`);
    // The violation is reported in a task of its own.
    await eventually(async () => {
      const violated = await page.evaluate(() => window.__violated);
      assert.ok(violated.includes(c.directive), `${c.name}: violated ${JSON.stringify(violated)}`);
    });
  }
});
