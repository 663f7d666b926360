import { render } from 'preact';
import './theme.css';

render(<div>Cubbyhold</div>, document.getElementById('root')!);
