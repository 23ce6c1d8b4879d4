// The feedback form: real form elements laid over the settings panel's drawing, so typing,
// validation and screen readers work as in any web form. Its ids and its success text are fixed
// (the native support smoke test drives them).
import { maxMessageChars } from './supportClient.js';

export const messageSentText = 'Message sent';
export const reportedText = 'Thank you. The patch was reported.';
export const emptyMessageText = 'Please enter a message.';
export const reportFailedText = 'That did not work. Try again.';

export const feedbackChoices = Object.freeze([
  { key: 'suggestion', label: 'Suggestion', intro: 'Tell us what would make VeskMurl better.', placeholder: 'Your idea' },
  { key: 'bug', label: 'Bug', intro: 'Tell us what went wrong and what you were doing. Sharing the patch and diagnostics helps us find it.', placeholder: 'What went wrong?' },
  { key: 'report', label: 'Report a patch', intro: '', placeholder: '' },
]);
const initialPlaceholder = 'Suggestion, question or issue';
const noTargetText = 'Open the patch you want to report, from the gallery or its link, then report it here.';

const styleText = `
#feedback-panel { position: fixed; inset: 0; pointer-events: none; margin: 0; z-index: 5; }
#feedback-panel[hidden] { display: none; }
#feedback-panel textarea, #feedback-panel input, #feedback-panel button {
  position: absolute; pointer-events: auto; background: transparent; border: 0; outline: none;
  color: inherit; font: inherit; padding: 0; margin: 0; resize: none; }
#feedback-panel button { color: transparent; cursor: pointer; }
#feedback-panel .vm-offscreen, #feedback-honey {
  position: absolute; left: -10000px; top: auto; width: 1px; height: 1px; overflow: hidden; }`;

// The intro line of a patch report.
export function reportIntro(target, signedIn) {
  if (!target) return noTargetText;
  const intro = `Report ${String(target.title ?? '').toUpperCase()} by @${target.by ?? ''}.`;
  return signedIn ? intro : `${intro} Sign in to report a patch.`;
}

function element(doc, tag, attributes = {}, parent = null) {
  const el = doc.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, value);
  parent?.appendChild(el);
  return el;
}

/**
 * host:
 *   support          SupportClient (report, send)
 *   notify(text)     shows a message on the stage
 *   target()         the open published gallery patch {id, title, by}, or null
 *   signedIn()       whether an account is signed in
 *   signIn()         opens the account tab
 *   reportPatch(id, reason)
 *   changed()        the drawing must be redone
 */
export class FeedbackForm {
  constructor(doc, host) {
    this.doc = doc;
    this.host = host;
    this.kind = 'suggestion';
    this.sending = false;
    this.build();
  }

  build() {
    const doc = this.doc;
    if (!doc.getElementById('feedback-style')) element(doc, 'style', { id: 'feedback-style' }, doc.head).textContent = styleText;
    const form = element(doc, 'form', { id: 'feedback-panel', 'aria-label': 'Feedback', 'aria-describedby': 'feedback-intro', novalidate: '' }, doc.body);
    form.hidden = true;
    const group = element(doc, 'div', { role: 'radiogroup', 'aria-label': 'What is it about?' }, form);
    this.choiceButtons = feedbackChoices.map((choice) => {
      const button = element(doc, 'button', { type: 'button', id: `feedback-choice-${choice.key}`, class: 'feedback-choice', role: 'radio' }, group);
      button.textContent = choice.label;
      button.addEventListener('click', () => this.choose(choice.key));
      return button;
    });
    this.intro = element(doc, 'p', { id: 'feedback-intro', class: 'vm-offscreen' }, form);
    this.message = element(doc, 'textarea', { id: 'feedback-message', name: 'message', maxlength: String(maxMessageChars), placeholder: initialPlaceholder }, form);
    this.email = element(doc, 'input', { id: 'feedback-email', type: 'email', name: 'email', maxlength: '254', autocomplete: 'email' }, form);
    const honey = element(doc, 'div', { id: 'feedback-honey', 'aria-hidden': 'true' }, form);
    this.trap = element(doc, 'input', { type: 'text', name: 'website', tabindex: '-1', autocomplete: 'off' }, honey);
    this.include = element(doc, 'button', { type: 'button', id: 'feedback-include', role: 'switch', 'aria-checked': 'true', 'aria-label': 'Share patch and diagnostics' }, form);
    this.include.addEventListener('click', () => this.setIncludeContext(!this.includeContext));
    this.sendButton = element(doc, 'button', { type: 'submit', id: 'feedback-send' }, form);
    this.sendButton.textContent = 'SEND';
    this.status = element(doc, 'p', { id: 'feedback-status', role: 'status', 'aria-live': 'polite', class: 'vm-offscreen' }, form);
    this.message.addEventListener('input', () => this.message.setCustomValidity(''));
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.submit();
    });
    // Typing in the form must not play the computer keyboard block.
    for (const type of ['keydown', 'keyup', 'keypress']) form.addEventListener(type, (event) => event.stopPropagation());
    this.form = form;
    this.includeContext = true;
    this.choose(this.kind, { placeholder: initialPlaceholder });
  }

  get choice() { return feedbackChoices.find((c) => c.key === this.kind); }

  show(visible) { this.form.hidden = !visible; }

  setIncludeContext(on) {
    this.includeContext = !!on;
    this.include.setAttribute('aria-checked', String(this.includeContext));
    this.host.changed?.();
  }

  introText() {
    return this.kind === 'report' ? reportIntro(this.host.target?.(), !!this.host.signedIn?.()) : this.choice.intro;
  }

  // The send button's label ("" when it is hidden).
  buttonLabel() {
    if (this.sending) return 'SENDING…';
    if (this.kind !== 'report') return 'SEND';
    if (!this.host.target?.()) return '';
    return this.host.signedIn?.() ? 'REPORT' : 'SIGN IN';
  }

  choose(kind, { placeholder } = {}) {
    if (!feedbackChoices.some((c) => c.key === kind)) return;
    this.kind = kind;
    for (const button of this.choiceButtons) button.setAttribute('aria-checked', String(button.id === `feedback-choice-${kind}`));
    this.message.placeholder = placeholder ?? this.choice.placeholder;
    this.intro.textContent = this.introText();
    const reporting = kind === 'report';
    this.email.hidden = reporting;
    this.include.hidden = reporting;
    this.refreshButton();
    this.host.changed?.();
  }

  refreshButton() {
    const label = this.buttonLabel();
    this.sendButton.textContent = label;
    this.sendButton.hidden = label === '';
    this.sendButton.disabled = this.sending;
  }

  setStatus(text) {
    this.status.textContent = text;
    this.host.changed?.();
  }

  async submit() {
    if (this.sending) return;
    if (this.kind === 'report') return this.submitReport();
    const message = this.message.value.trim();
    if (!message) {
      this.message.setCustomValidity(emptyMessageText);
      this.message.reportValidity?.();
      return;
    }
    await this.sendWith(async () => {
      const report = this.host.support.report(message, this.email.value.trim(), this.kind, this.includeContext);
      await this.host.support.send(report, this.trap.value);
      this.email.value = '';
    }, messageSentText);
  }

  async submitReport() {
    const target = this.host.target?.();
    if (!target) return;
    if (!this.host.signedIn?.()) {
      this.host.signIn?.();
      return;
    }
    await this.sendWith(() => this.host.reportPatch(target.id, this.message.value.trim()), reportedText);
  }

  // Runs one send with the button disabled; success clears the message and shows `doneText` in
  // the status and on the stage, a failure keeps the text and names the reason.
  async sendWith(work, doneText) {
    this.sending = true;
    this.refreshButton();
    this.setStatus('');
    try {
      await work();
      this.message.value = '';
      this.setStatus(doneText);
      this.host.notify?.(doneText);
    } catch (error) {
      this.setStatus(error?.message || reportFailedText);
    } finally {
      this.sending = false;
      this.refreshButton();
    }
  }

  // Lays the elements over their drawn boxes (device pixels); clipped under the tab strip, hidden
  // when wholly under it.
  place(boxes, pixelRatio, stripBottom, textColour) {
    if (textColour) this.form.style.color = textColour;
    for (const [id, box] of Object.entries(boxes)) {
      const el = this.doc.getElementById(id);
      if (!el) continue;
      const top = Math.max(box.y, stripBottom);
      const hidden = top >= box.y + box.h;
      Object.assign(el.style, {
        left: `${box.x / pixelRatio}px`, top: `${top / pixelRatio}px`,
        width: `${box.w / pixelRatio}px`, height: `${Math.max(0, box.y + box.h - top) / pixelRatio}px`,
        visibility: hidden ? 'hidden' : '',
      });
    }
  }

  // Screen centre of "feedback-" + name (for tests).
  centreOf(name) {
    const rect = this.doc.getElementById(`feedback-${name}`)?.getBoundingClientRect();
    return rect ? { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 } : null;
  }
}
