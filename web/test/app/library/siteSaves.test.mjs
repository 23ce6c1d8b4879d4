import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SiteSaves, siteSaveTexts, uniqueTitle } from '../../../src/app/library/siteSaves.js';
import { missingPatchTexts } from '../../../src/site/siteClient.js';

describe('unique titles among the site saves', () => {
  for (const [title, taken, expected] of [
    ['Night Drive', ['Other'], 'Night Drive'],
    ['Night Drive', ['night drive '], 'Night Drive (2)'],
    ['Night Drive', ['Night Drive', 'Night Drive (2)'], 'Night Drive (3)'],
    ['Night Drive (2)', ['Night Drive', 'Night Drive (2)'], 'Night Drive (3)'],
    ['Night Drive (5)', ['Night Drive (5)'], 'Night Drive (2)'],
    ['Loop', ['Loop', 'Loop (3)'], 'Loop (2)'],
    ['A', [], 'A'],
  ]) it(`${title} among ${JSON.stringify(taken)}`, () => assert.equal(uniqueTitle(title, taken), expected));
});

function saves(site) {
  const log = [];
  const source = new SiteSaves({
    site,
    openSitePatch: async (id, mode) => { log.push(['open', id, mode]); return true; },
    forgetShown: (id) => log.push(['forget', id]),
    message: (text, seconds) => log.push(['message', text, seconds]),
  });
  return { source, log };
}

describe('site saves as a library source', () => {
  it('lists "acct:" items with the save date; signed out or failing it lists none', async () => {
    const site = { signedIn: true, myPatches: async () => [{ id: 'a123456789', title: 'One', updated: Date.UTC(2026, 2, 5, 12) }, { id: 'b123456789', title: ' ' }, { id: 'c123456789', title: 'Two', updated: '2026-12-01T10:00:00Z' }] };
    const { source } = saves(site);
    assert.deepEqual(await source.list(), [
      { name: 'One', detail: 'Saved 5 Mar 2026', key: 'acct:a123456789', removable: true },
      { name: 'Untitled', detail: '', key: 'acct:b123456789', removable: true },
      { name: 'Two', detail: 'Saved 1 Dec 2026', key: 'acct:c123456789', removable: true },
    ]);
    site.myPatches = async () => { throw new Error('HTTP 500'); };
    assert.deepEqual(await source.list(), []);
    site.signedIn = false;
    site.myPatches = async () => assert.fail('no request while signed out');
    assert.deepEqual(await source.list(), []);
  });

  it('removing: a refused delete keeps it and says so; a delete forgets the patch shown', async () => {
    let refuse = true;
    const site = { signedIn: true, deletePatch: async () => { if (refuse) throw new Error('HTTP 500'); } };
    const { source, log } = saves(site);
    const item = { key: 'acct:a123456789' };
    assert.equal(await source.remove(item), false);
    assert.deepEqual(log, [['message', siteSaveTexts.deleteFailed, 4]]);
    refuse = false;
    log.length = 0;
    assert.equal(await source.remove(item), true);
    assert.deepEqual(log, [['forget', 'a123456789'], ['message', 'Patch deleted', 2]]);
    assert.equal(await source.remove({ key: 'file:/x' }), false, 'only site ids are deleted on the site');
    assert.match(source.removeLine(item), /^Anyone with the link/);
    assert.deepEqual([missingPatchTexts.deleted, missingPatchTexts.unknown, missingPatchTexts.offline].map((m) => source.goneAfter(item, m)), [true, true, false]);
  });
});
