import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ActionRegistry, registerSceneActions } from '../../src/app/actions.js';
import { makeScene } from './scene/fixture.mjs';

function makePage() {
  const { scene, sent } = makeScene();
  const closed = [];
  const page = {
    scene,
    select: (ids) => { scene.selection = new Set(ids); },
    mainScene: { OptionsPanel: { Close: () => closed.push('options') }, ResetScene: () => scene.resetScene() },
  };
  const actions = new ActionRegistry();
  registerSceneActions(actions, page);
  return { page, scene, sent, actions, closed };
}

test('duplicate puts copies 2 cells right and down as one undo step and selects them', () => {
  const { scene, actions } = makePage();
  const a = scene.createBlock('source.tone', 0, 0);
  const b = scene.createBlock('fx.filter', 3, 1);
  actions.run('selectAll');
  const copies = actions.run('duplicateSelection');
  assert.deepEqual([...copies.values()].map((id) => [scene.blockById(id).x, scene.blockById(id).y]), [[2, 2], [5, 3]]);
  assert.deepEqual([...scene.selection], [...copies.values()]);
  assert.equal(scene.undoDepth(), 1);
  actions.run('undo');
  assert.deepEqual([...scene.blocks.keys()], [a, b]);
  assert.equal(scene.selection.size, 0);
  actions.run('redo');
  assert.equal(scene.blockCount, 4);
});

test('delete of the selection is undoable and closes the options panel; unknown actions do nothing', () => {
  const { scene, actions, closed } = makePage();
  scene.createBlock('source.tone', 0, 0);
  actions.run('selectAll');
  assert.equal(actions.run('deleteSelection'), true);
  assert.equal(scene.blockCount, 0);
  assert.deepEqual(closed, ['options', 'options']);
  actions.run('undo');
  assert.equal(scene.blockCount, 1);
  assert.equal(actions.run('deleteSceneSelectedBlock'), false);
  const warn = console.warn;
  console.warn = () => {};
  try {
    assert.equal(actions.run('noSuchAction'), undefined);
  } finally {
    console.warn = warn;
  }
  assert.throws(() => actions.register('undo', () => {}), { message: 'VeskMurl: the action undo is registered twice' });
});
