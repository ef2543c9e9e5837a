import { api } from "../bridge/api";

// The Android first-time set-up guide, opened as a text file (Notepad on Windows).
// Plain ASCII, one line feed after every line; kept within 100 columns.
export const AndroidSetupGuide = String.raw`PELK BUILDER - ANDROID APPS (EXPO / REACT NATIVE): FIRST-TIME SET-UP
====================================================================

Pelk Builder turns an Expo project zip into an Android .apk. The first time, Expo must know who you
are and needs a signing key, which Pelk Builder cannot answer. After that, a dropped zip builds the
apk by itself. You need Node.js LTS (https://nodejs.org) on this PC and a free Expo account.


A. CLOUD BUILD (default, recommended: nothing else to install)
--------------------------------------------------------------
1. Make a free account at https://expo.dev
2. Log in. Easiest, an access token: on expo.dev, Account settings > Access tokens > Create token;
   paste it in Pelk Builder under Settings > Android apps > Expo access token and Save (the token
   stays in Pelk Builder's settings file on this PC). Or log in from a terminal:
      npx eas-cli@latest login
3. In a terminal in your own copy of the project (not Pelk Builder's temporary .work folder), run:
      npm install
      npx eas-cli@latest build --platform android --profile preview
   Answer YES to linking or creating the project on your Expo account and YES to a new Android
   keystore (the signing key). It runs on Expo's servers for 5 to 15 minutes and prints a .apk link.
4. Keep the signing key: Expo stores it, and updates must be signed with it to install over an older
   copy of the app, so never delete it from your Expo account.
5. The first build adds a project ID to app.json. The zip you drop into Pelk Builder must carry that
   updated app.json, or the build asks the same questions again and stops.
6. From then on, dropping the project zip runs npm install, starts the Expo build, waits, downloads
   the apk and files it in the build's output folder, named like Pelk-Remote-0.1.0-build3.apk


B. BUILD ON THIS PC (no Expo account; needs more installed)
-----------------------------------------------------------
1. Install JDK 17, for example Temurin 17 from https://adoptium.net. It must be the Java on the
   PATH: "java -version" in a terminal shows which one that is.
2. Install Android Studio. It brings the Android SDK.
3. Set the ANDROID_HOME environment variable to the SDK folder (Pelk Builder also finds the default
   Android Studio folder by itself), for example C:\Users\<you>\AppData\Local\Android\Sdk
4. In Pelk Builder choose Settings > Android apps > How to build > On this PC, and Save.
5. Drop the zip: it runs npm install, expo prebuild, then Gradle, and copies app-release.apk to the
   build's output folder. The first build downloads Gradle and takes long. This apk is signed with a
   debug key: fine for your own phone and testers, not for the Play Store.


C. AAB FOR GOOGLE PLAY, AND SENDING IT THERE (cloud build only)
---------------------------------------------------------------
Each dropped zip builds two files on Expo, both with the same signing key: an .apk (profile
"preview", installs on a phone) and an .aab (profile "production", the only file Google Play
accepts); eas.json needs both profiles. They are named like Pelk-Remote-0.0.16-build17.apk / .aab,
with a small notes .txt beside them (versionCode, Expo build ids, sent to Google Play yes or no).
Per project (right-click the project > Android options): Build APK and Build AAB are on by default;
"Send the AAB to Google Play after it builds" is off until you switch it on, then pick a track
(Internal testing, Closed testing, Open testing, Production) and a status (Draft or Completed).
1. Open a Google Play Console developer account at https://play.google.com/console; verify your ID.
2. Create the app in Play Console (not a game). The first upload fixes its package name for good.
3. Make a Google Cloud service account for uploads, invite its e-mail address in
   Play Console > Users and permissions with release permission for the app, and create a JSON key
   for it. Expo's guide, click by click: https://docs.expo.dev/submit/android/
4. Upload that key to Expo once: in a terminal in the project folder run
      npx eas-cli credentials --platform android
   and choose the production profile > Google Service Account Key for Play Store Submissions.
   Expo keeps the key: it never goes into the zip or Pelk Builder's settings. Delete the JSON file.
5. Google may refuse a new app's very first upload ("package not found"): upload that first .aab by
   hand (Play Console > Testing > Internal testing > Create release). Pelk Builder sends the rest.
Pelk Builder sends only after the AAB has finished, refuses a versionCode not higher than the last
one it sent, and logs "Sending <app> <version> (<versionCode>) to Google Play: <track>, <status>"
before uploading. A new app stays a draft in Play Console until its store listing is finished, so
keep Draft until then. Google's "versionCode already used": raise android.versionCode in app.json.
"403/permission": the service account lacks Play Console access, or its key is not on Expo.
"package not found": do the hand upload of step 5. An .apk signed with your own key cannot install
over the Google Play app (another signing key): uninstall it first; keep testers on one channel.


EVERY BUILD
-----------
Raise android.versionCode in app.json by 1 for every build that must install over an older one (2,
3, 4 and so on; it is part of the apk's name). Leave out node_modules: npm install re-creates them.
Keep library paths short (C:\Pelk Builder): builds on this PC can hit Windows' 260-character limit.


INSTALLING THE APK ON A PHONE
-----------------------------
Copy the .apk to the phone (cable, cloud drive or e-mail), open it and allow that source when asked.


IF A BUILD FAILS
----------------
Open the build in Pelk Builder and use the log panel's Copy or .txt button. "not logged in": do
step 2 of part A. "Java ... needs JDK 17": install JDK 17 and make it the Java on the PATH.
"Android SDK was not found": install Android Studio and set ANDROID_HOME.
`;

export const ANDROID_GUIDE_NAME = "Pelk-Builder-Android-first-time-setup";

/** Opens the guide; its answer and its errors are not shown. */
export function openAndroidGuide(): void {
  api.openText(AndroidSetupGuide, ANDROID_GUIDE_NAME).catch(() => {});
}
