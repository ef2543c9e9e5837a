import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./App";
import { applyTheme, readTheme } from "./theme/themes";

// The stored theme is in force from the first frame (and written back).
applyTheme(readTheme());

createRoot(document.getElementById("root")!).render(<App />);
