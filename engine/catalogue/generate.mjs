#!/usr/bin/env node
// Produces the engine's catalogue table and the page's catalogue module from catalogue.json, the one
// place where block types are described.
//
//   node engine/catalogue/generate.mjs           rewrite both outputs
//   node engine/catalogue/generate.mjs --check   exit 1 when a committed output differs from what the
//                                                data file gives (a stale output or a hand edit)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const dataFile = path.join(here, 'catalogue.json');
export const outputs = {
    cpp: path.join(root, 'engine', 'src', 'catalogue', 'CatalogueTable.gen.cpp'),
    js: path.join(root, 'web', 'src', 'generated', 'blocks.gen-1IsnkuPv.js'),
};

// The engine's enums, in their binding order (BlockKind and ParamTransform in Catalogue.h).
export const blockKinds = [
    'audio-source', 'pre-effect', 'post-effect', 'power-source', 'power-effect', 'logic',
    'void', 'controller', 'gate', 'path', 'listener', 'modulator',
];
export const paramTransforms = ['None', 'Identity', 'SubtractFrom', 'Minus', 'Divide'];
const categories = ['source', 'effect', 'power', 'interaction'];
const units = ['ratio', 'enum', 'semitones', 'octaves', 'Hz', 's', 'dB', 'deg', 'beats', 'count', 'steps', 'midi', 'bitmask'];
const kTypeCount = 47;
const kMaxParams = 15;

class CatalogueError extends Error {}
const fail = (where, what) => { throw new CatalogueError(`${where}: ${what}`); };

const isPoint = (p) => Array.isArray(p) && p.length === 2 && p.every(Number.isFinite);
function checkPoints(where, pts, min)
{
    if (!Array.isArray(pts) || pts.length < min || !pts.every(isPoint))
        fail(where, `expected at least ${min} [x, y] points`);
}

function checkLayers(where, layers)
{
    if (!Array.isArray(layers) || layers.length === 0)
        fail(where, 'expected a non-empty list of layers');
    layers.forEach((layer, i) => {
        const at = `${where}[${i}]`;
        if (!Number.isInteger(layer.palette) || layer.palette < 0 || layer.palette > 27)
            fail(at, 'palette must be a colour position 0..27');
        checkPoints(at, layer.points, 3);
        if (layer.units !== undefined && layer.units !== 'unit')
            fail(at, 'units must be "unit" when given');
        if (layer.kind !== undefined && layer.kind !== 'pixel')
            fail(at, 'kind must be "pixel" when given');
        if (layer.anchor !== undefined && layer.anchor !== 'randomStar')
            fail(at, 'anchor must be "randomStar" when given');
        if (layer.alpha !== undefined && !(layer.alpha >= 0 && layer.alpha <= 1))
            fail(at, 'alpha must lie in 0..1');
    });
}

// Replaces ${name} in a text by the data file's shared text of that name.
function expandText(where, text, texts)
{
    return text.replace(/\$\{(\w+)\}/g, (_, name) => {
        if (typeof texts[name] !== 'string')
            fail(where, `unknown shared text \${${name}}`);
        return texts[name];
    });
}

function normaliseParam(where, p, texts)
{
    if (typeof p.key !== 'string' || !/^[A-Za-z][A-Za-z0-9_]*$/.test(p.key))
        fail(where, 'key must be an identifier');
    if (!('default' in p))
        fail(where, 'default is missing');
    let def = p.default;
    if (typeof def === 'string')
        def = expandText(where, def, texts);
    else if (typeof def === 'number' && !Number.isFinite(def))
        fail(where, 'a numeric default must be finite');
    if (p.unit !== undefined && !units.includes(p.unit))
        fail(where, `unknown unit ${p.unit}`);
    const ui = { transform: 'None', min: 0, max: 0, k: 0, logScale: false };
    if (p.ui !== undefined) {
        const { transform, min, max, k = 0, logScale = false } = p.ui;
        if (!paramTransforms.includes(transform) || transform === 'None')
            fail(where, 'ui.transform must name an automatable transform (leave ui out for None)');
        if (!Number.isFinite(min) || !Number.isFinite(max) || !(min < max))
            fail(where, 'ui needs finite min < max');
        if (!Number.isFinite(k) || ((transform === 'Identity') !== (k === 0)))
            fail(where, 'k must be 0 for Identity and given for the other transforms');
        if (transform === 'Divide' && k === 0)
            fail(where, 'Divide needs a non-zero k');
        if (typeof logScale !== 'boolean' || (logScale && !(min > 0)))
            fail(where, 'logScale must be a boolean, and needs min > 0');
        if (typeof def !== 'number' && typeof def !== 'boolean')
            fail(where, 'an automatable parameter needs a numeric or boolean default');
        Object.assign(ui, { transform, min, max, k, logScale });
    }
    return { key: p.key, default: def, unit: p.unit ?? null, ui };
}

/// Reads and checks the data file; returns the page rows (every column, defaults filled in).
export function loadCatalogue(text = fs.readFileSync(dataFile, 'utf8'))
{
    const data = JSON.parse(text);
    const texts = data.texts ?? {};
    if (typeof texts.fileHost !== 'string' || !/^https:\/\/[^/]+\/$/.test(texts.fileHost))
        fail('texts.fileHost', 'must be an https URL ending in "/"');
    if (!Number.isFinite(data.unitsPerGrid) || data.unitsPerGrid <= 0)
        fail('unitsPerGrid', 'must be a positive number');
    if (!Array.isArray(data.blocks) || data.blocks.length !== kTypeCount)
        fail('blocks', `expected ${kTypeCount} block types`);

    const seenIds = new Set();
    const seenMenuIds = new Set();
    const rows = data.blocks.map((b, index) => {
        const where = `blocks[${index}] ${b.id}`;
        if (typeof b.id !== 'string' || !/^[a-z]+\.[a-z0-9]+(-[a-z0-9]+)*$/.test(b.id))
            fail(where, 'id must be a category, a dot and a kebab-case name');
        if (seenIds.has(b.id))
            fail(where, 'duplicate id');
        seenIds.add(b.id);
        if (!blockKinds.includes(b.kind))
            fail(where, `unknown kind ${b.kind}`);
        if (b.catchment !== 0 && b.catchment !== 6)
            fail(where, 'catchment is 6 for receiving types, else 0');
        if (!categories.includes(b.category))
            fail(where, `unknown category ${b.category}`);
        for (const field of ['name', 'menuId', 'description'])
            if (typeof b[field] !== 'string' || b[field] === '')
                fail(where, `${field} must be a non-empty text`);
        if (seenMenuIds.has(b.menuId))
            fail(where, 'duplicate menuId');
        seenMenuIds.add(b.menuId);
        if (typeof b.draft !== 'boolean')
            fail(where, 'draft must be a boolean');
        if (b.v1Type !== null && (typeof b.v1Type !== 'string' || !/^\w+$/.test(b.v1Type)))
            fail(where, 'v1Type must be a class name or null');
        if (!Array.isArray(b.params) || b.params.length > kMaxParams)
            fail(where, `params must be a list of at most ${kMaxParams}`);
        const params = b.params.map((p, i) => normaliseParam(`${where} params[${i}]`, p, texts));
        const keys = new Set(params.map((p) => p.key));
        if (keys.size !== params.length)
            fail(where, 'duplicate parameter key');

        const g = b.geometry ?? {};
        checkPoints(`${where} outline`, g.outline, 3);
        if (!g.outline.every(([x, y]) => Math.fround(x) === x && Math.fround(y) === y))
            fail(where, 'outline points must be exact in single precision');
        checkLayers(`${where} layers`, g.layers);
        if (g.openLayers !== undefined)
            checkLayers(`${where} openLayers`, g.openLayers);
        if (!isPoint(g.menuOffset))
            fail(where, 'menuOffset must be an [x, y] point');
        const geometry = { units: 'grid', unitsPerGrid: data.unitsPerGrid, layers: g.layers };
        if (g.openLayers !== undefined)
            geometry.openLayers = g.openLayers;
        geometry.outline = g.outline;
        geometry.menuOffset = g.menuOffset;
        if (g.overlays !== undefined) {
            if (!Array.isArray(g.overlays))
                fail(where, 'overlays must be a list');
            g.overlays.forEach((o, i) => {
                if (typeof o.name !== 'string' || typeof o.states !== 'object' || o.states === null)
                    fail(`${where} overlays[${i}]`, 'an overlay needs a name and states');
                for (const [state, layers] of Object.entries(o.states))
                    checkLayers(`${where} overlays[${i}].states.${state}`, layers);
            });
            geometry.overlays = g.overlays;
        }

        return {
            index,
            id: b.id,
            category: b.category,
            kind: b.kind,
            name: b.name,
            description: expandText(where, b.description, texts),
            draft: b.draft,
            v1Type: b.v1Type,
            menuId: b.menuId,
            catchment: b.catchment,
            geometry,
            params,
        };
    });
    return { rows, texts };
}

// ---- C++ output --------------------------------------------------------------------------------

// Shortest text that reads back as the same double (JavaScript's number formatting round-trips).
function cppDouble(v)
{
    if (Object.is(v, -0))
        return '-0.0';
    const s = String(v);
    return /[.eE]/.test(s) ? s : `${s}.0`;
}
const cppFloat = (v) => `${cppDouble(v)}f`;
const cppString = (s) => JSON.stringify(s); // ids and keys are plain ASCII (checked above)
const pascal = (text) => text.split(/[.-]/).map((w) => w[0].toUpperCase() + w.slice(1)).join('');

export function renderCpp({ rows, texts })
{
    const out = [];
    out.push('// Generated by engine/catalogue/generate.mjs from engine/catalogue/catalogue.json: do not edit.');
    out.push('#include "veskmurl/Catalogue.h"');
    out.push('');
    out.push('namespace veskmurl::dsp {');
    out.push('');
    out.push('namespace {');
    out.push('');
    out.push('using T = ParamTransform;');
    for (const row of rows) {
        out.push('');
        out.push(`// ${row.index} ${row.id}`);
        const points = row.geometry.outline.map(([x, y]) => `{ ${cppFloat(x)}, ${cppFloat(y)} }`).join(', ');
        out.push(`constexpr OutlinePoint kOutline${row.index}[] = { ${points} };`);
        if (row.params.length === 0)
            continue;
        out.push(`constexpr ParamDef kParams${row.index}[] = {`);
        for (const p of row.params) {
            const numeric = typeof p.default === 'number' || typeof p.default === 'boolean';
            const value = typeof p.default === 'boolean' ? (p.default ? 1 : 0) : numeric ? p.default : 0;
            const { transform, min, max, k, logScale } = p.ui;
            out.push(`    { ${cppString(p.key)}, ${cppDouble(value)}, ${numeric ? 1 : 0}, T::${transform}, `
                + `${cppDouble(min)}, ${cppDouble(max)}, ${cppDouble(k)}, ${logScale ? 1 : 0} },`);
        }
        out.push('};');
    }
    out.push('');
    out.push('} // namespace');
    out.push('');
    out.push(`const std::string_view makerFileHost = ${cppString(texts.fileHost)};`);
    out.push('');
    out.push('const BlockDef blockCatalogue[kBlockTypeCount] = {');
    for (const row of rows) {
        const kind = `BlockKind::${pascal(row.kind)}`;
        const params = row.params.length ? `kParams${row.index}` : 'nullptr';
        out.push(`    { ${row.index}, ${cppString(row.id)}, ${cppString(row.v1Type ?? '')}, ${kind}, `
            + `${cppFloat(row.catchment)}, kOutline${row.index}, ${row.geometry.outline.length}, `
            + `${params}, ${row.params.length}, ${row.draft ? 1 : 0} },`);
    }
    out.push('};');
    out.push('');
    out.push('// The hand-written names in Catalogue.h must follow the data file.');
    out.push(`static_assert(kBlockTypeCount == ${rows.length}, "catalogue row count");`);
    rows.forEach((row) => out.push(`static_assert(${pascal(row.id)} == ${row.index}, "${row.id}");`));
    blockKinds.forEach((kind, i) =>
        out.push(`static_assert(static_cast<uint32_t>(BlockKind::${pascal(kind)}) == ${i}, "${kind}");`));
    paramTransforms.forEach((t, i) =>
        out.push(`static_assert(static_cast<uint8_t>(ParamTransform::${t}) == ${i}, "${t}");`));
    out.push('');
    out.push('} // namespace veskmurl::dsp');
    return out.join('\n') + '\n';
}

// ---- page module -------------------------------------------------------------------------------

export function renderJs({ rows, texts })
{
    const out = [];
    out.push('// Generated by engine/catalogue/generate.mjs from engine/catalogue/catalogue.json: do not edit.');
    out.push('// The block types in engine type-number order; a parameter\'s position is its engine parameter');
    out.push('// number. Everything here is frozen: copy a default object before changing it.');
    out.push('');
    out.push(`export const makerFileHost = ${JSON.stringify(texts.fileHost)};`);
    out.push(`export const blockKinds = Object.freeze(${JSON.stringify(blockKinds)});`);
    out.push(`export const paramTransforms = Object.freeze(${JSON.stringify(paramTransforms)});`);
    out.push('');
    out.push('function freezeDeep(value) {');
    out.push('  if (value !== null && typeof value === \'object\') {');
    out.push('    for (const item of Object.values(value)) freezeDeep(item);');
    out.push('    Object.freeze(value);');
    out.push('  }');
    out.push('  return value;');
    out.push('}');
    out.push('');
    out.push('export const blockCatalogue = freezeDeep([');
    for (const row of rows)
        out.push(`  ${JSON.stringify(row)},`);
    out.push(']);');
    out.push('');
    out.push('/** Catalogue row by type id ("source.tone"). */');
    out.push('export const blockById = new Map(blockCatalogue.map((row) => [row.id, row]));');
    return out.join('\n') + '\n';
}

function main(argv)
{
    const check = argv.includes('--check');
    let catalogue;
    try {
        catalogue = loadCatalogue();
    } catch (e) {
        if (!(e instanceof CatalogueError) && !(e instanceof SyntaxError))
            throw e;
        console.error(`catalogue.json: ${e.message}`);
        return 1;
    }
    const wanted = { cpp: renderCpp(catalogue), js: renderJs(catalogue) };
    let stale = 0;
    for (const [name, file] of Object.entries(outputs)) {
        const rel = path.relative(root, file);
        const current = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
        if (current === wanted[name])
            continue;
        if (check) {
            console.error(`${rel} is not what catalogue.json gives: run node engine/catalogue/generate.mjs`);
            stale++;
        } else {
            fs.mkdirSync(path.dirname(file), { recursive: true });
            fs.writeFileSync(file, wanted[name]);
            console.log(`wrote ${rel}`);
        }
    }
    return stale ? 1 : 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url))
    process.exitCode = main(process.argv.slice(2));
