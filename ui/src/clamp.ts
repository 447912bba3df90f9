/** `value` within lo..hi; where lo is above hi, lo wins, so a degenerate range still gives a sane number. */
export function clamp(value: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(hi, value));
}
