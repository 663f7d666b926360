import { render } from 'preact';
import { App } from './App';
import { keepPageInAddress, pageFromFragment } from './pageAddress';
import { createStore } from './store';
import './theme.css';

const store = createStore(pageFromFragment(location.hash));
keepPageInAddress(store);
render(<App store={store} />, document.getElementById('root')!);
