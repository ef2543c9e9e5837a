import { MainView } from "./components/MainView";
import type { MainViewDialogs } from "./components/dialogSlots";
import { PiSetupDialog } from "./components/dialogs/PiSetupDialog";
import { ToolsDialog } from "./components/dialogs/ToolsDialog";
import { AndroidOptionsDialog } from "./components/dialogs/AndroidOptionsDialog";
import { openAndroidGuide } from "./android/androidSetupGuide";

const dialogs: MainViewDialogs = {
  piSetup: (props) => <PiSetupDialog {...props} />,
  tools: (onClose) => <ToolsDialog onClose={onClose} />,
  androidOptions: (props) => <AndroidOptionsDialog {...props} />,
  openAndroidGuide,
};

export function App() {
  return <MainView dialogs={dialogs} />;
}
