import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SiteSavePage, siteSaveTexts } from '../../../src/canvas/panels/SiteSavePage.js';
import { patchesTexts } from '../../../src/canvas/panels/patchesTexts.js';

function page({ link = null, changed = false, blocks = true, phone = false, note = '', warning = '' } = {}) {
  const panel = { ui: { Unit: 1, Metrics: { Form: phone ? 'phone' : 'desktop' } }, Saving: false };
  const saved = new SiteSavePage(panel, {
    sitePatch: { link, changedSinceLink: () => changed },
    hasBlocks: () => blocks,
    shareWarning: () => warning,
    shareSheet: () => {},
    urlField: { onClick() {}, place() {} },
  });
  saved.note = note;
  return saved.shown();
}

const own = { url: 'u', owned: true, at: 'f' };

describe('signed-in Save / Share', () => {
  for (const [name, options, expected] of [
    ['no link yet', {}, { main: 'save', heading: '', saveAs: false }],
    ['the link is current', { link: own }, { main: null, heading: siteSaveTexts.linkCurrent, saveAs: false, unpublish: false }],
    ['the own save is published', { link: { ...own, published: true } }, { main: null, unpublish: true }],
    ['the own save changed', { link: own, changed: true }, { main: 'saveChanges', heading: siteSaveTexts.linkHeading, saveAs: true }],
    ['a save owned no more changed', { link: { ...own, owned: false, published: true }, changed: true }, { main: 'save', saveAs: true, unpublish: false }],
    ['a link made from the patch text', { link: { url: 'u', owned: false, at: null }, changed: true }, { main: 'save', heading: siteSaveTexts.linkHeading, saveAs: false }],
  ]) {
    it(name, () => {
      const shown = page(options);
      for (const [k, v] of Object.entries(expected)) assert.equal(shown[k], v, k);
    });
  }

  it('notes: the empty scene first, then the site note, then the share warning', () => {
    assert.deepEqual([page({ blocks: false, note: 'n' }).note, page({ blocks: false }).enabled], [patchesTexts.emptyScene, false]);
    assert.equal(page({ note: 'Published.', warning: 'w' }).note, 'Published.');
    assert.equal(page({ warning: 'w' }).note, 'w');
  });

  it('phone-shaped windows offer the share sheet and no download', () => {
    assert.deepEqual([page({ link: own, phone: true }).share, page({ link: own, phone: true }).download], [true, false]);
    assert.deepEqual([page({ link: own }).share, page({ link: own }).download], [false, true]);
  });
});
