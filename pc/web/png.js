// The screen as an 8-bit indexed PNG: the 320 x 200 colour indices with all
// 256 palette entries (8-bit red, green, blue), as the native snaps are.
import { encode } from 'fast-png';

export function encodePng(indices, rgb) {
  const palette = [];
  for (let i = 0; i < 256; i++) palette.push([rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]]);
  return encode({ width: 320, height: 200, data: indices, depth: 8, channels: 1, palette });
}
