import { render } from 'preact';
import { App } from './App';
import { requestStartup } from './app/startupRequest';
import './styles.css';

render(<App startup={requestStartup()} />, document.getElementById('root')!);
