import { useEffect } from 'preact/hooks';
import { checkHasMasterPassword, onCoreLocked } from './api';
import { settle } from './calls';
import { useIdleLock } from './idleLock';
import { hasChanges } from './itemCheck';
import { PAGE_LABELS, type Store, StoreContext } from './store';
import { LockScreen } from './views/LockScreen';
import { MainLayout } from './views/MainLayout';
import { ReportPreview } from './report/ReportPreview';
import { Toast } from './views/Toast';

export function App({ store }: { store: Store }) {
  useEffect(() => {
    // On a failure the unlock form stays up; the unlock attempt will show the cause.
    void settle(checkHasMasterPassword(), (has) => store.setView(has ? 'unlock' : 'setup'));
  }, [store]);
  useEffect(() => onCoreLocked(() => store.showUnlockIfMain()), [store]);
  useIdleLock(store);
  // Asked by the window before it closes: it then asks the user first.
  useEffect(() => {
    window.stowageHasUnsavedChanges = () => store.draft.value !== null && hasChanges(store.draft.value);
  }, [store]);

  const view = store.view.value;
  const page = store.page.value;
  // The window's title names the page shown, the program alone on the lock screen.
  useEffect(() => {
    document.title = view === 'main' ? `${PAGE_LABELS[page]} — Cubbyhold` : 'Cubbyhold';
  }, [view, page]);
  return (
    <StoreContext.Provider value={store}>
      {view === 'main' ? <MainLayout /> : <LockScreen />}
      {view === 'main' && store.report.value && <ReportPreview request={store.report.value} />}
      {store.error.value !== '' && <Toast text={store.error.value} />}
    </StoreContext.Provider>
  );
}
