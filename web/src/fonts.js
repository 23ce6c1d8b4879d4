// The three web fonts, registered from paths relative to the document base so that they load
// from the resource root of the embedded browser as well as from a plain web server.
export const pageFonts = [
  { family: 'Dosis', weight: '200', style: 'normal', path: 'fonts/Dosis-200.woff2' },
  { family: 'Dosis', weight: '400', style: 'normal', path: 'fonts/Dosis-regular.woff2' },
  { family: 'Merriweather Sans', weight: '300', style: 'italic', path: 'fonts/Merriweather-Sans-300italic.woff2' },
];

// Loads every font; a font that fails is reported as a warning and the fall-backs stay in use.
export async function loadPageFonts(doc = document) {
  await Promise.all(pageFonts.map(async (f) => {
    try {
      const face = new FontFace(f.family, `url(${new URL(f.path, doc.baseURI)})`, { weight: f.weight, style: f.style });
      doc.fonts.add(await face.load());
    } catch (err) {
      console.warn(`VeskMurl: font ${f.family} ${f.weight} ${f.style} did not load:`, err);
    }
  }));
}
