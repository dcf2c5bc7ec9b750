// Pixel work for the viewer: a picture's channel as grey, and the difference of two pictures.
// Pictures are ImageData (RGBA, 0-255, rows from the top).

// Rec. 709 luminance of 0-255 values, rounded to the nearest whole value.
export const luminance = (r, g, b) => Math.round(0.2126 * r + 0.7152 * g + 0.0722 * b);

// The channel views: each maps a pixel's RGBA to the grey it shows as.
const channels = {
  r: (p, i) => p[i],
  g: (p, i) => p[i + 1],
  b: (p, i) => p[i + 2],
  a: (p, i) => p[i + 3],
  luminance: (p, i) => luminance(p[i], p[i + 1], p[i + 2]),
};

// One channel of a picture as opaque grey; "rgb" gives the picture itself.
export function channelView(picture, channel) {
  const grey = channels[channel];
  if (!grey) return picture;
  const from = picture.data;
  const view = new ImageData(picture.width, picture.height);
  for (let i = 0; i < from.length; i += 4) {
    view.data.fill(grey(from, i), i, i + 3);
    view.data[i + 3] = 255;
  }
  return view;
}

// Compares pictures a and b of the same size: how many pixels differ in any channel, the
// largest difference in any channel, and a view of |a - b| per channel (opaque; a pixel that
// differs only in alpha shows its alpha difference as grey).
export function difference(a, b) {
  const view = new ImageData(a.width, a.height);
  let count = 0;
  let largest = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    let differs = false;
    for (let c = 0; c < 4; ++c) {
      const d = Math.abs(a.data[i + c] - b.data[i + c]);
      if (d > largest) largest = d;
      if (d) differs = true;
      if (c < 3) view.data[i + c] = d;
    }
    const alpha = Math.abs(a.data[i + 3] - b.data[i + 3]);
    if (alpha && view.data[i] + view.data[i + 1] + view.data[i + 2] === 0) view.data.fill(alpha, i, i + 3);
    view.data[i + 3] = 255;
    if (differs) ++count;
  }
  return {count, largest, view};
}
