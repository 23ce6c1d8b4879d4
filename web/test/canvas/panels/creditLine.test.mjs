import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CreditLine } from '../../../src/canvas/panels/CreditLine.js';

// A context that records the texts drawn; every character is 5 device pixels wide.
function recordingContext() {
  const texts = [];
  const noop = () => {};
  const ctx = {
    texts,
    measureText: (t) => ({ width: 5 * t.length }),
    fillText: (text, x, y) => texts.push({ text, x, y, alpha: ctx.globalAlpha }),
    save: noop, restore: noop, beginPath: noop, moveTo: noop, lineTo: noop, bezierCurveTo: noop, closePath: noop, fill: noop, stroke: noop,
    globalAlpha: 1,
  };
  return ctx;
}

function line(state) {
  const calls = [];
  const ctx = recordingContext();
  const credit = new CreditLine({
    ui: { Unit: 1, Width: 800, Palette: new Array(30).fill('#fff'), SubCanvas: [ctx] },
    host: {
      credit: () => state.credit ?? null,
      handle: () => state.handle ?? null,
      stageOpen: () => !!state.stageOpen,
      covered: () => !!state.covered,
      headerBottom: () => 60,
      searchAuthor: (t) => calls.push(['search', t]),
      like: () => calls.push(['like']),
      openAccount: () => calls.push(['account']),
    },
  });
  return { credit, calls, ctx };
}

const centre = (b) => [b.x + b.w / 2, b.y + b.h / 2];
const gallery = { title: 'Night Drive', by: 'bob', published: true, liked: false, likes: 3, views: 1 };

describe('credit line', () => {
  it('draws title, author, likes and views, and the handle at the right', () => {
    const { credit, ctx } = line({ credit: gallery, handle: 'ann' });
    credit.Draw(ctx);
    assert.deepEqual(ctx.texts.map((t) => t.text), ['NIGHT DRIVE BY ', '@BOB', '3', '   1 VIEW', 'SIGNED IN AS ANN']);
    assert.equal(ctx.texts[3].alpha, 0.6);
    const right = ctx.texts[4];
    assert.equal(right.x + 5 * right.text.length, 780);
    assert.deepEqual(credit.LinkBoxes().map((b) => b.name), ['author', 'like', 'account']);
    assert.ok(credit.Bottom() > 60 + 14 + 14, 'below the second line');
  });

  it('an unpublished patch shows no likes; nothing at all while a Stage is open', () => {
    const { credit, ctx } = line({ credit: { ...gallery, published: false, views: 2 } });
    credit.Draw(ctx);
    assert.deepEqual(ctx.texts.map((t) => t.text), ['NIGHT DRIVE BY ', '@BOB']);
    const open = line({ credit: gallery, handle: 'ann', stageOpen: true });
    open.credit.Draw(open.ctx);
    assert.deepEqual([open.ctx.texts, open.credit.Bottom()], [[], 60]);
  });

  it('presses on its links act, others pass; while covered it takes none', () => {
    const state = { credit: gallery, handle: 'ann' };
    const { credit, calls, ctx } = line(state);
    credit.Draw(ctx);
    const [author, like, account] = credit.LinkBoxes();
    assert.equal(credit.press(centre(author)), true);
    assert.equal(credit.press(centre(like)), true);
    assert.equal(credit.press(centre(account)), true);
    assert.equal(credit.press([400, 400]), false);
    assert.deepEqual(calls, [['search', '@bob'], ['like'], ['account']]);
    assert.deepEqual(credit.move(centre(author)), { over: true, changed: true });
    state.covered = true;
    assert.equal(credit.press(centre(like)), false);
    assert.deepEqual(credit.move(centre(author)), { over: false, changed: true });
  });
});

