// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative, resolve } from "node:path";
import { build } from "vite";

const root = resolve(__dirname, "..");
let outDir = "";
let files: string[] = [];

function listFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : [relative(outDir, path)];
  });
}

const read = (rel: string) => readFileSync(join(outDir, rel), "utf8");
const one = (pattern: RegExp) => {
  const found = files.filter((f) => pattern.test(f));
  expect(found).toHaveLength(1);
  return found[0];
};

const FONTS = [
  ["orbitron", 500],
  ["orbitron", 700],
  ["rajdhani", 500],
  ["rajdhani", 600],
  ["rajdhani", 700],
] as const;

describe("the page build", () => {
  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), "pelk-ui-"));
    await build({ root, configFile: join(root, "vite.config.ts"), logLevel: "silent", build: { outDir, emptyOutDir: true } });
    files = listFiles(outDir).sort();
  }, 120_000);

  afterAll(() => {
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  it("emits exactly 13 files: the start page, one script, one style sheet and ten fonts", () => {
    expect(files).toHaveLength(13);
    one(/^index\.html$/);
    one(/^assets\/index-[\w-]{8}\.js$/);
    one(/^assets\/index-[\w-]{8}\.css$/);
    for (const [family, weight] of FONTS) {
      for (const ext of ["woff2", "woff"]) one(new RegExp(`^assets/${family}-latin-${weight}-normal-[\\w-]{8}\\.${ext}$`));
    }
  });

  it("writes the start page as the shell expects it", () => {
    const script = one(/\.js$/);
    const style = one(/\.css$/);
    expect(read("index.html")).toBe(
      [
        "<!doctype html>",
        '<html lang="en" data-theme="dark">',
        "  <head>",
        '    <meta charset="UTF-8" />',
        '    <meta name="viewport" content="width=device-width, initial-scale=1.0" />',
        "    <title>Pelk Builder</title>",
        `    <script type="module" crossorigin src="/${script}"></script>`,
        `    <link rel="stylesheet" crossorigin href="/${style}">`,
        "  </head>",
        "  <body>",
        '    <div id="root"></div>',
        "  </body>",
        "</html>",
      ].join("\n"),
    );
  });

  it("names each font in the style sheet by its absolute path, woff2 first", () => {
    const css = read(one(/\.css$/));
    expect(css.match(/@font-face/g)).toHaveLength(5);
    for (const [family, weight] of FONTS) {
      const woff2 = one(new RegExp(`${family}-latin-${weight}-normal-[\\w-]{8}\\.woff2$`));
      const woff = one(new RegExp(`${family}-latin-${weight}-normal-[\\w-]{8}\\.woff$`));
      expect(css).toContain(`url(/${woff2})format("woff2"),url(/${woff})format("woff")`);
    }
  });

  it("starts the style sheet with the framework's theme and base layers and no utilities", () => {
    const css = read(one(/\.css$/));
    const firstRule = css.replace(/^\/\*.*?\*\//s, "").trimStart();
    expect(firstRule.startsWith("@layer theme")).toBe(true);
    expect(css).toContain("@layer base");
    expect(css).not.toContain("@layer utilities");
    expect(css).not.toMatch(/\.(flex|grid|hidden|p-4|text-sm)\{/);
  });

  it("carries the three themes and turns motion off on request", () => {
    const css = read(one(/\.css$/));
    expect(css).toMatch(/\[data-theme=("?)light\1\]/);
    expect(css).toMatch(/\[data-theme=("?)neon\1\]/);
    expect(css).toMatch(/@media \(prefers-reduced-motion:\s?reduce\)/);
  });
});
