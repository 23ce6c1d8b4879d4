// The HTML text inputs and the video element laid over the canvas for panels that need real
// text entry. They wait off-screen until a panel places one over its stage rectangle.

export const textOverlayFields = Object.freeze([
  { id: 'shareUrl', input: 'shareUrlText', name: 'url', readOnly: true },
  { id: 'shareTitle', input: 'shareTitleInput', maxLength: 24 },
  { id: 'soundCloudSearch', input: 'soundCloudSearchInput', maxLength: 24 },
  { id: 'patchTitle', input: 'patchTitleInput', maxLength: 48 },
  { id: 'patchUrl', input: 'patchUrlText', readOnly: true },
  { id: 'accountHandle', input: 'accountHandleInput', name: 'username', autocomplete: 'username', noCapitals: true, maxLength: 20 },
  { id: 'gallerySearch', input: 'gallerySearchInput', name: 'q', noCapitals: true, maxLength: 40 },
]);

export const textOverlayIds = Object.freeze(textOverlayFields.map((s) => s.id));
const upperCaseInputs = ['shareTitleInput', 'patchTitleInput', 'soundCloudSearchInput', 'gallerySearchInput', 'accountHandleInput'];

const overlayStyle = `
${textOverlayIds.map((id) => `#${id}`).join(',')},#patchVideo{position:absolute;left:1000%;top:-100%;width:200px;height:100px;font-family:Dosis;font-weight:200;font-size:56px;}
${textOverlayIds.map((id) => `#${id} input`).join(',')}{background:transparent;border:none;outline:none;overflow:hidden;font:inherit;color:inherit;width:100%;height:100%;padding:0;margin:0;}
${upperCaseInputs.map((id) => `#${id}`).join(',')}{text-transform:uppercase;}
#patchUrlText{text-overflow:ellipsis;}
#patchVideo{background:#000;object-fit:contain;display:none;}
`;

/** Creates the seven containers and the video once; returns {overlays, video, setColour, place, cleanup}. */
export function createTextOverlays(document, parent = document.body) {
  const style = document.createElement('style');
  style.textContent = overlayStyle;
  document.head.appendChild(style);
  const overlays = new Map();
  for (const field of textOverlayFields) {
    const container = document.createElement('div');
    container.id = field.id;
    const form = document.createElement('form');
    form.addEventListener('submit', (event) => event.preventDefault());
    const input = document.createElement('input');
    input.id = field.input;
    input.type = 'text';
    input.autocomplete = field.autocomplete ?? 'off';
    input.spellcheck = false;
    if (field.name) input.name = field.name;
    if (field.readOnly) input.readOnly = true;
    if (field.maxLength) input.maxLength = field.maxLength;
    if (field.noCapitals) input.setAttribute('autocapitalize', 'off');
    if (field.readOnly) input.addEventListener('click', () => input.select());
    // A press in a field belongs to the field, never to the stage under it.
    container.addEventListener('pointerdown', (event) => event.stopPropagation());
    form.appendChild(input);
    container.appendChild(form);
    parent.appendChild(container);
    overlays.set(field.id, { container, input });
  }
  const video = document.createElement('video');
  video.id = 'patchVideo';
  Object.assign(video, { playsInline: true, loop: true, controls: true, preload: 'auto' });
  video.hidden = true;
  parent.appendChild(video);

  return {
    overlays,
    video,
    /** The theme's text colour for every field. */
    setColour(colour) {
      for (const { container } of overlays.values()) container.style.color = colour;
    },
    /** Places a field over a CSS pixel rectangle {x, y, width, height, fontPx}; null sends it off-screen. */
    place(id, rect) {
      const entry = overlays.get(id);
      if (!entry) return;
      const s = entry.container.style;
      if (!rect) {
        Object.assign(s, { left: '1000%', top: '-100%', width: '200px', height: '100px' });
        return;
      }
      Object.assign(s, { left: `${rect.x}px`, top: `${rect.y}px`, width: `${rect.width}px`, height: `${rect.height}px` });
      if (rect.fontPx) s.fontSize = `${rect.fontPx}px`;
    },
    cleanup() {
      for (const { container } of overlays.values()) container.remove();
      video.remove();
      style.remove();
    },
  };
}
