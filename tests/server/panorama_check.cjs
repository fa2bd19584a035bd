// Checks the renderer embedded in an HTML panorama page: node panorama_check.cjs PAGE.html
// Each face is a flat colour except face2 (the side a view opens on), split into quarters, so a
// mirrored or turned face shows. Exits non-zero on the first mismatch.
const fs = require('fs');
const page = fs.readFileSync(process.argv[2], 'utf8');
const start = page.indexOf('<script>') + 8, end = page.indexOf('</script>');
const holder = { exports: {} };
new Function('module', page.slice(start, end))(holder);
const render = holder.exports.render;
if (typeof render !== 'function') { console.log('the page exports no renderer'); process.exit(1); }

const size = 8;
const colours = [[200, 0, 0], [0, 200, 0], null, [0, 0, 200], [200, 200, 0], [0, 200, 200]];
const quarters = { tl: [10, 20, 30], tr: [40, 50, 60], bl: [70, 80, 90], br: [100, 110, 120] };
const faces = colours.map((c, k) => {
  const data = new Uint8ClampedArray(size * size * 4);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
    const q = k === 2 ? quarters[(y < size / 2 ? 't' : 'b') + (x < size / 2 ? 'l' : 'r')] : c;
    data.set([q[0], q[1], q[2], 255], (y * size + x) * 4);
  }
  return { w: size, h: size, data };
});
function pixel(yaw, pitch, x, y, w = 9, h = 9) {
  const out = new Uint8ClampedArray(w * h * 4);
  render(faces, out, w, h, yaw, pitch, Math.PI / 2);
  const i = (y * w + x) * 4;
  return [out[i], out[i + 1], out[i + 2]];
}
const cases = [
  // name, yaw, pitch, screen x, y, expected colour
  // A view opens with the camera rolled a quarter turn, as in the app: face2's image lies on the
  // screen with its top edge down the left side and its right edge along the top.
  ['ahead, upper left', 0, 0, 2, 2, quarters.tr],
  ['ahead, upper right', 0, 0, 6, 2, quarters.br],
  ['ahead, lower left', 0, 0, 2, 6, quarters.tl],
  ['ahead, lower right', 0, 0, 6, 6, quarters.bl],
  ['turned right', Math.PI / 2, 0, 4, 4, colours[5]],
  ['turned round', Math.PI, 0, 4, 4, colours[3]],
  ['turned left', -Math.PI / 2, 0, 4, 4, colours[4]],
  ['looking up', 0, 1.5, 4, 4, colours[0]],
  ['looking down', 0, -1.5, 4, 4, colours[1]],
];
let failed = 0;
for (const [name, yaw, pitch, x, y, want] of cases) {
  const got = pixel(yaw, pitch, x, y);
  if (got.join() !== want.join()) { console.log(`${name}: got ${got} want ${want}`); failed++; }
}
process.exit(failed ? 1 : 0);
