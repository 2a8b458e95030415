// Regenerates tests/kestrel/src/theme/records/data/dynamic_colour.txt, the expected
// scheme roles of seeded themes, from the reference package on the npm
// registry. Node.js is needed only here, never by the build or the tests.
//
//   node tools/dynamic_colour/dynamic_colour_reference.mjs
//
// The package is installed with npm into a temporary directory outside the
// work tree, at the version that package.json beside this script pins.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { register } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const out = join(root, 'tests', 'kestrel', 'src', 'theme', 'data', 'dynamic_colour.txt');
const pkg = '@material/material-color-utilities';
const version = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8')).dependencies[pkg];

const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'surface', 'onSurface', 'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer',
  'surfaceContainerHigh', 'surfaceContainerHighest',
  'surfaceVariant', 'onSurfaceVariant', 'outline', 'outlineVariant',
  'shadow', 'scrim', 'inverseSurface', 'inverseOnSurface', 'inversePrimary', 'surfaceTint',
];

// Seeds that themes use, the corners of the colour cube, greys, and a
// deterministic spread over the rest.
function seeds() {
  const list = [0xFF626262, 0xFF1847CA, 0xFF428F9F, 0xFF84C145, 0xFFFDD800, 0xFF1C5DA7,
    0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF,
    0xFFFF00FF, 0xFF808080, 0xFF010101, 0xFFFEFEFE, 0xFF22C55E, 0xFFEF4444, 0xFF6750A4];
  let state = 0x2545F491;
  while (list.length < 240) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    list.push((0xFF000000 | (state >>> 8)) >>> 0);
  }
  return list;
}

// The package's modules import each other without the .js suffix that Node's
// module resolution needs; this hook adds it.
const hook = `export async function resolve(specifier, context, next) {
  try { return await next(specifier, context); } catch (e) {
    if (e.code !== 'ERR_MODULE_NOT_FOUND' || !specifier.startsWith('.')) throw e;
    return next(specifier + '.js', context);
  }
}`;
register('data:text/javascript,' + encodeURIComponent(hook));

const hex = (argb) => (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');

const dir = mkdtempSync(join(tmpdir(), 'dynamic-colour-'));
try {
  execFileSync('npm', ['install', '--silent', '--no-audit', '--no-fund', '--prefix', dir, `${pkg}@${version}`],
    { stdio: 'inherit' });
  const mcu = await import(pathToFileURL(join(dir, 'node_modules', pkg, 'index.js')).href);
  const lines = [
    `# Expected scheme roles: tonal-spot variant, standard contrast, from ${pkg} ${version}.`,
    '# Regenerate with: node tools/dynamic_colour/dynamic_colour_reference.mjs',
    `# columns: seed brightness ${roles.join(' ')}`,
  ];
  for (const seed of seeds()) {
    for (const dark of [false, true]) {
      const scheme = new mcu.SchemeTonalSpot(mcu.Hct.fromInt(seed), dark, 0.0);
      const values = roles.map((r) => hex(mcu.MaterialDynamicColors[r].getArgb(scheme)));
      lines.push(`${hex(seed)} ${dark ? 'dark' : 'light'} ${values.join(' ')}`);
    }
  }
  writeFileSync(out, lines.join('\n') + '\n');
} finally {
  rmSync(dir, { recursive: true, force: true });
}
