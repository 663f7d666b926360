import { render } from 'preact';
import { App } from './App';
import { createStore } from './store';
import './theme.css';

render(<App store={createStore()} />, document.getElementById('root')!);
