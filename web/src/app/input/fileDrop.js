// Files dropped on the stage: the native side asks where a drop landed (vm_dropAt) and loads the
// file into the block the page names; drops the page sees itself go to the same blocks.

export const sampleReceivers = new Set(['source.sample', 'source.granular', 'fx.convolver']);
const patchFilePattern = /\.(veskmurl|json)$/i;
const audioFilePattern = /\.(wav|mp3|ogg|oga|flac|aif|aiff|m4a|aac|opus|webm)$/i;

export function isPatchFile(file) {
  return patchFilePattern.test(file.name ?? '');
}

export function isAudioFile(file) {
  return String(file.type ?? '').startsWith('audio/') || audioFilePattern.test(file.name ?? '');
}

/**
 * The block that receives a file dropped at a CSS point of the canvas: a sample, granular or
 * convolver block under it, else a new sample block at the grid cell (no undo entry).
 * host: hitTest(cssX, cssY), typeOf(id), cssToGrid(cssX, cssY), createSampleBlock(x, y) -> id.
 */
export function dropTargetAt(host, cssX, cssY) {
  const hit = host.hitTest(cssX, cssY);
  if (hit != null && sampleReceivers.has(host.typeOf(hit))) return hit;
  const [gx, gy] = host.cssToGrid(cssX, cssY);
  return host.createSampleBlock(Math.round(gx), Math.round(gy));
}

/**
 * Answers a native drop {x, y, token} (window client coordinates): the vm_dropTarget payload.
 * canvasRect is the canvas's client rectangle; openStageId the open Stage's id or null.
 */
export function answerDropAt(host, { x, y, token }, canvasRect, openStageId) {
  if (![x, y].every(Number.isFinite)) return null;
  const id = dropTargetAt(host, x - canvasRect.left, y - canvasRect.top);
  if (id == null) return null;
  const answer = { token, id };
  if (openStageId != null) answer.stage = openStageId;
  return answer;
}

/**
 * Routes files the page itself received: patch texts to the patches panel with the drop point,
 * audio files to the receiving block. With nativeDrops (inside the deliverables) the native side
 * already took the drop, so nothing is loaded here a second time.
 * host adds: pickedPatchFile(file, cssPoint), loadSampleFile(id, file).
 */
export function routeDroppedFiles(host, files, cssX, cssY, { nativeDrops }) {
  if (nativeDrops || !files || files.length === 0) return [];
  const routed = [];
  for (const file of files) {
    if (isPatchFile(file)) {
      host.pickedPatchFile(file, [cssX, cssY]);
      routed.push(['patch', file.name]);
    } else if (isAudioFile(file)) {
      const id = dropTargetAt(host, cssX, cssY);
      if (id != null) {
        host.loadSampleFile(id, file);
        routed.push(['audio', file.name, id]);
      }
    }
  }
  return routed;
}
