// Keeps the stage renderer's block entries in step with the scene model: every change the model
// announces is copied over (a document load or reset copies everything).

function entryOf(scene, id) {
  const record = scene.blockById(id);
  if (!record) return null;
  return { id, type: record.type, x: record.x, y: record.y, star: scene.stars?.get(id) ?? null };
}

export function copyBlock(renderer, scene, id) {
  const entry = entryOf(scene, id);
  if (entry) renderer.upsertBlock(entry);
  else renderer.removeBlock(id);
}

export function copyAllBlocks(renderer, scene) {
  for (const { block } of renderer.allBlocks()) if (!scene.blockById(block.id)) renderer.removeBlock(block.id);
  for (const id of scene.blocks.keys()) copyBlock(renderer, scene, id);
}

/** Subscribes the renderer to the model; returns the unsubscribe function. */
export function followScene(renderer, scene, onChange = () => {}) {
  copyAllBlocks(renderer, scene);
  return scene.subscribe((change) => {
    if (change.kind === 'load' || change.kind === 'reset' || change.kind === 'history') copyAllBlocks(renderer, scene);
    else for (const id of change.ids) copyBlock(renderer, scene, id);
    onChange(change);
  });
}
