// One line per form row, for comparing forms with the table of what each type shows.
import { plainValueText } from '../../../src/canvas/forms/displayTexts.js';

const flags = (p) => `${p.quantised ? ' q' : ''}${p.centered ? ' c' : ''}${p.logarithmic ? ' log' : ''}`;

export function rowSummary(row) {
  const p = row.props ?? {};
  switch (row.type) {
    case 'slider':
    case 'waveslider': {
      const text = p.convertDisplay ? p.convertDisplay(p.value) : plainValueText(p.value);
      return `${row.type}${row.listChooser ? ' list' : ''} ${row.name}:${row.setting} ${p.min}..${p.max}${flags(p)} = ${text}${p.height ? ` h${p.height}` : ''}`;
    }
    case 'switches':
      return `switches ${row.name}[${row.switches.map((s) => `${s.name}:${s.setting}=${s.value ? 'on' : 'off'}${s.mode === 'fewMany' ? ' fewMany' : ''}`).join(', ')}]`;
    case 'buttons':
      return `buttons ${row.name}:${row.setting} ${p.mode} [${row.buttons.map((b) => b.name).join(', ')}] = ${p.value}`;
    case 'actionbutton':
      return `action ${row.setting} "${p.text}"`;
    case 'waveregion':
      return `waveregion ${row.name} 0..${p.max}${p.emptystring ? ` "${p.emptystring}"` : ''} [${row.nodes.map((n) => `${n.setting}=${n.value}`).join(', ')}]`;
    case 'ADSR':
      return `ADSR [${row.nodes.map((n) => `${n.setting} ${n.min}..${n.max}=${n.value}`).join(', ')}]`;
    case 'parametric':
      return `parametric ${row.name} [${row.nodes.map((n) => `${n.x_setting} ${n.x_min}..${n.x_max}=${n.x_value} ${n.y_setting} ${n.y_min}..${n.y_max}=${n.y_value} ${n.q_setting} ${n.q_min}..${n.q_max}=${n.q_value}`).join('; ')}]`;
    case 'sample':
      return `sample ${row.name} "${p.track}" by "${p.user}"`;
    case 'waveimage':
      return `waveimage ${row.name}`;
    default:
      return `${row.type} ${row.name}`;
  }
}

export const formSummary = (form) => (form ? [form.name, ...form.parameters.map(rowSummary)] : null);
