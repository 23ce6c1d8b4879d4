// Slider maths of the options panel: pixel position within a row's range to value and back,
// linear or logarithmic.

/** The value at `pos` of the pixel span [a, b] over [min, max]. */
export const linValue = (a, b, min, max, pos) => min + ((pos - a) * (max - min)) / (b - a);
export const linPosition = (a, b, min, max, value) => a + ((value - min) * (b - a)) / (max - min);
export const logValue = (a, b, min, max, pos) => Math.exp(Math.log(min) + ((pos - a) * (Math.log(max) - Math.log(min))) / (b - a));
export const logPosition = (a, b, min, max, value) => a + ((Math.log(value) - Math.log(min)) * (b - a)) / (Math.log(max) - Math.log(min));
export const ValueInRange = (value, min, max) => Math.min(Math.max(value, Math.min(min, max)), Math.max(min, max));

/** A slider row's value for pixel `x` of its `range` (clamped), rounded when the row is quantised. */
export function sliderValueAt(props, x, range) {
  const pos = ValueInRange(x, 0, range);
  const value = props.logarithmic ? logValue(0, range, props.min, props.max, pos) : linValue(0, range, props.min, props.max, pos);
  return props.quantised ? Math.round(value) : value;
}
