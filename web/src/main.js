// Entry module of the page: the start-up order lives in app/startup.js.
import { startPage } from './app/startup.js';

await startPage();
