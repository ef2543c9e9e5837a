import { describe, expect, it } from "vitest";
import { AndroidSetupGuide, openAndroidGuide } from "./androidSetupGuide";
import { installFakeShell } from "../test/fakeShell";
import { settle } from "../test/pageShell";

const lines = AndroidSetupGuide.split("\n").slice(0, -1);
const isRule = (line: string, ch: string) => line.length > 0 && [...line].every((c) => c === ch);
const headingAt = lines.flatMap((line, i) => (i > 0 && isRule(line, "-") ? [i - 1] : []));

const HEADINGS = [
  "A. CLOUD BUILD (default, recommended: nothing else to install)",
  "B. BUILD ON THIS PC (no Expo account; needs more installed)",
  "C. AAB FOR GOOGLE PLAY, AND SENDING IT THERE (cloud build only)",
  "EVERY BUILD",
  "INSTALLING THE APK ON A PHONE",
  "IF A BUILD FAILS",
];

describe("the Android set-up guide", () => {
  it("is 87 lines of plain ASCII, each ended by a line feed", () => {
    expect(AndroidSetupGuide.endsWith("\n")).toBe(true);
    expect(lines).toHaveLength(87);
    expect(AndroidSetupGuide).toMatch(/^[\x20-\x7e\n]*$/);
    for (const line of lines) expect(line).toBe(line.trimEnd());
  });

  it("starts with its title over 68 equals signs", () => {
    expect(lines[0]).toBe("PELK BUILDER - ANDROID APPS (EXPO / REACT NATIVE): FIRST-TIME SET-UP");
    expect(lines[1]).toBe("=".repeat(68));
  });

  it("puts each heading over a rule as long as itself, after two blank lines", () => {
    expect(headingAt.map((i) => lines[i])).toEqual(HEADINGS);
    for (const i of headingAt) {
      expect(lines[i + 1]).toBe("-".repeat(lines[i].length));
      expect(lines.slice(i - 3, i)).toEqual([expect.stringMatching(/\S/), "", ""]);
    }
  });

  it("numbers the steps of each part from 1, indenting a step's further lines by 3 and commands by 6", () => {
    const parts = headingAt.map((start, n) => lines.slice(start + 2, (headingAt[n + 1] ?? lines.length + 2) - 2));
    const numbers = parts.map((part) => part.flatMap((line) => (/^\d+\. /.test(line) ? [Number(line.split(".")[0])] : [])));
    expect(numbers).toEqual([[1, 2, 3, 4, 5, 6], [1, 2, 3, 4, 5], [1, 2, 3, 4, 5], [], [], []]);

    for (const part of parts) {
      let inStep = false;
      for (const line of part) {
        if (/^\d+\. \S/.test(line)) inStep = true;
        else if (/^ {6}\S/.test(line)) expect(inStep, line).toBe(true);
        else if (/^ {3}\S/.test(line)) expect(inStep, line).toBe(true);
        else {
          expect(line, "a line outside a step starts at the margin").toMatch(/^\S/);
          inStep = false;
        }
      }
    }
  });

  it("sets every command on a line of its own, indented by 6", () => {
    const commandLines = lines.filter((l) => l.startsWith("      ")).map((l) => l.trim());
    expect(commandLines).toEqual(
      expect.arrayContaining([
        "npx eas-cli@latest login",
        "npm install",
        "npx eas-cli@latest build --platform android --profile preview",
        "npx eas-cli credentials --platform android",
      ]),
    );
  });

  // Addresses, menu paths, the texts the reader looks for and the examples: each on one line,
  // so none is broken where the text wraps.
  it.each([
    "https://nodejs.org",
    "https://expo.dev",
    "https://adoptium.net",
    "https://play.google.com/console",
    "https://docs.expo.dev/submit/android/",
    "Account settings > Access tokens > Create token",
    "Settings > Android apps > Expo access token",
    "Pelk-Remote-0.1.0-build3.apk",
    '"java -version"',
    "C:\\Users\\<you>\\AppData\\Local\\Android\\Sdk",
    "Settings > Android apps > How to build > On this PC",
    '"preview"',
    '"production"',
    "Pelk-Remote-0.0.16-build17.apk / .aab",
    "right-click the project > Android options",
    "Send the AAB to Google Play after it builds",
    "Internal testing, Closed testing, Open testing, Production",
    "Play Console > Users and permissions",
    "the production profile > Google Service Account Key for Play Store Submissions",
    "Play Console > Testing > Internal testing > Create release",
    "Sending <app> <version> (<versionCode>) to Google Play: <track>, <status>",
    '"versionCode already used"',
    '"403/permission"',
    '"package not found": do the hand upload of step 5',
    "C:\\Pelk Builder",
    '"not logged in"',
    '"Java ... needs JDK 17"',
    '"Android SDK was not found"',
  ])("names %s on one line", (fact) => {
    expect(lines.some((line) => line.includes(fact))).toBe(true);
  });

  it("opens in a text file named for it, and says nothing when that fails", async () => {
    const shell = installFakeShell({
      open_text: () => {
        throw "Could not start Notepad";
      },
    });
    openAndroidGuide();
    await settle();
    expect(shell.calls).toEqual([{ command: "open_text", args: { text: AndroidSetupGuide, name: "Pelk-Builder-Android-first-time-setup" } }]);
  });
});
