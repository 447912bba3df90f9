import { render } from 'preact';
import './styles.css';

function App() {
  return <div class="app" />;
}

render(<App />, document.getElementById('root')!);
