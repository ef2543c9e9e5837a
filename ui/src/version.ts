// The project version from CMakeLists.txt, put in when the page is built (vite.config.ts).
declare const __APP_VERSION__: string;
export const APP_VERSION: string = __APP_VERSION__;
