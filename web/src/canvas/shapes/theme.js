// Changing the colour theme: the palette for the index, copied into the canvas layer's state,
// given to the renderer and the text fields, and remembered in browser storage.
import { lastPaletteIndex, palettes } from './palettes.js';

export const themeStorageKey = 'veskmurl.theme';

/** Copies a palette into CanvasUiState's theme fields. */
export function copyPaletteToState(state, palette) {
  const tm = state.ThemeManager;
  tm.Themes = palettes.map((p) => ({ Name: p.name, Colours: [...p.colors] }));
  tm.Txt = palette.roles.txt;
  tm.MenuOrder = [...palette.roles.menu];
  tm.OptionsOrder = [...palette.roles.options];
  tm.CurrentThemeNo = palette.index;
  tm.CurrentTheme = tm.Themes[palette.index];
  state.Palette = [...palette.colors];
}

/**
 * Applies theme `index` (clamped to the palettes): the renderer's palette, the state's theme
 * fields, the text fields' colour, a full redraw, and the stored choice. Returns the palette.
 */
export function applyTheme(index, { renderer, state, textOverlays, storage, requestSync }) {
  const palette = palettes[Math.min(Math.max(0, Math.floor(Number(index)) || 0), lastPaletteIndex)];
  renderer?.setTheme(palette);
  if (state) copyPaletteToState(state, palette);
  textOverlays?.setColour(palette.colors[palette.roles.txt]);
  requestSync?.();
  renderer?.redraw();
  try {
    storage?.setItem(themeStorageKey, String(palette.index));
  } catch {
    // Storage may be unavailable (private mode); the theme still applies for this session.
  }
  return palette;
}
