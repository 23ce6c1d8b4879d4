// How MainScene hands pointer input to its panels (device pixel points): the first open or hit
// panel takes a press; otherwise a block press starts a drag (a quick release opens its
// options) and a press on the empty stage pans it.

// Large panels cover the stage while open; the first one open takes every press.
const largePanels = ['SharePanel', 'SettingsPanel', 'PatchesPanel', 'SoundcloudPanel'];

export function largePanelOpen(scene) {
  return largePanels.some((name) => scene[name]?.Open);
}

// Panels answer either by the names the canvas layer uses (MouseDown ...) or by the shell's.
function takes(panel, point) {
  const handler = panel?.MouseDown ?? panel?.PointerDown;
  return !!handler?.call(panel, point);
}

function moves(panel, point) {
  (panel?.MouseMove ?? panel?.PointerMove)?.call(panel, point);
}

function releases(panel, point) {
  (panel?.MouseUp ?? panel?.PointerUp)?.call(panel, point);
}

/** The press; true when the user interface took it. */
export function routePointerDown(scene, point, blockId) {
  scene.ToolTip.Close();
  scene.pressed = null;
  if (scene.MessagePanel.Hover && takes(scene.MessagePanel, point)) return true;
  for (const name of largePanels) {
    if (scene[name]?.Open) {
      takes(scene[name], point);
      return true;
    }
  }
  if (takes(scene.Header, point) || takes(scene.CreateNew, point) || takes(scene.ZoomButtons, point)) return true;
  if (scene.PowerButton.MouseDown(point, scene.clock())) return true;
  const options = scene.OptionsPanel;
  if (options?.Open && options.Contains?.(point) && takes(options, point)) return true;
  if (takes(scene.RecorderPanel, point)) return true;
  if (blockId != null) {
    scene.pressed = { id: blockId, time: scene.clock() };
    return false;
  }
  scene.closeOptions();
  scene.MainSceneDragger.MouseDown(point);
  return false;
}

/** A pointer move; `blockId` is the block under it, `closeOptions` set when a dragged block moved. */
export function routePointerMove(scene, point, dragging, blockId, closeOptions) {
  const options = scene.OptionsPanel;
  const overOptions = !!(options?.Open && options.Contains?.(point));
  const hovered = blockId != null && !overOptions ? scene.blockInfo(blockId) : null;
  scene.ToolTip.Hover(hovered);
  for (const name of largePanels) if (scene[name]?.Open) moves(scene[name], point);
  if (options?.Open) moves(options, point);
  moves(scene.Header, point);
  moves(scene.CreateNew, point);
  scene.ZoomButtons.MouseMove(point);
  scene.TrashCan.MouseMove(point, dragging && scene.pressed != null);
  moves(scene.RecorderPanel, point);
  scene.MainSceneDragger.MouseMove(point);
  scene.PowerButton.MouseMove(point);
  scene.MessagePanel.MouseMove(point);
  if (closeOptions && scene.pressed != null) scene.closeOptions();
}

/** A release; "delete" when a dragged block was let go over the trash can. */
export function routePointerUp(scene, point, moved) {
  const pressed = scene.pressed;
  scene.pressed = null;
  if (pressed && scene.TrashCan.MouseUp()) {
    scene.closeOptions();
    return 'delete';
  }
  if (pressed && !moved && scene.clock() - pressed.time <= scene.state.Config.SingleClickTime) {
    scene.openOptions(pressed.id);
  }
  for (const name of largePanels) {
    if (scene[name]?.Open) {
      releases(scene[name], point);
      return undefined;
    }
  }
  releases(scene.Header, point);
  if (scene.OptionsPanel?.Open) releases(scene.OptionsPanel, point);
  scene.MainSceneDragger.MouseUp();
  return undefined;
}

/** Whether a point belongs to the user interface rather than the stage. */
export function routeUiAt(scene, point) {
  if (largePanelOpen(scene)) return true;
  const headerBottom = scene.Header?.Bottom?.() ?? 0;
  if (point[1] <= headerBottom) return true;
  const options = scene.OptionsPanel;
  return !!(options?.Open && options.Contains?.(point));
}
