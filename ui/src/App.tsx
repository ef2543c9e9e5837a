import { MainView } from "./components/MainView";

export function App() {
  return <MainView />;
}
