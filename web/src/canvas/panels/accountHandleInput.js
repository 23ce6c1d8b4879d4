// The account panel's one text input (the user name): the page's "accountHandle" text field,
// laid over the name view while it is shown.
import { handleInputText } from './accountTexts.js';

export class AccountHandleInput {
  // textOverlays: the page's text fields; account: the AccountPanel (typeName, saveName).
  constructor(textOverlays, account) {
    this.overlays = textOverlays;
    const { container, input } = textOverlays.overlays.get('accountHandle');
    // Above the stage canvases, so the field takes its own presses.
    container.style.zIndex = '5';
    input.addEventListener('input', () => {
      const kept = handleInputText(input.value);
      if (kept !== input.value) input.value = kept;
      account.typeName(kept);
    });
    input.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Enter') account.saveName();
    });
    input.addEventListener('keyup', (event) => event.stopPropagation());
    this.input = input;
  }

  // box in device pixels, or null to send the field away.
  place(box, pixelRatio = 1) {
    this.overlays.place('accountHandle', box && { x: box.x / pixelRatio, y: box.y / pixelRatio, width: box.w / pixelRatio, height: box.h / pixelRatio, fontPx: (box.h * 0.6) / pixelRatio });
  }
}
