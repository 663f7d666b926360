import { useEffect, useState } from 'preact/hooks';
import { checkDatabase, checkHasMasterPassword, type DatabaseHealth, onCoreLocked } from './api';
import { settle } from './calls';
import { useIdleLock } from './idleLock';
import { hasChanges } from './itemCheck';
import { PAGE_LABELS, type Store, StoreContext } from './store';
import { LockScreen } from './views/LockScreen';
import { MainLayout } from './views/MainLayout';
import { ReportPreview } from './report/ReportPreview';
import { RepairScreen } from './views/RepairScreen';
import { Toast } from './views/Toast';

export function App({ store }: { store: Store }) {
  // Set when the database file would not open: the backups are all there is to offer.
  const [unopened, setUnopened] = useState<DatabaseHealth | null>(null);
  const start = () =>
    settle(
      checkHasMasterPassword(),
      (has) => store.setView(has ? 'unlock' : 'setup'),
      // Otherwise the unlock form stays up; the unlock attempt will show the cause.
      () => void settle(checkDatabase(), (health) => health.unopened !== null && setUnopened(health)),
    );
  useEffect(() => void start(), [store]);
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
      {view === 'main' ? (
        <MainLayout />
      ) : unopened !== null ? (
        <RepairScreen
          health={unopened}
          onRestored={(told) => {
            store.lockWithNotice(told);
            setUnopened(null);
            void start();
          }}
        />
      ) : (
        <LockScreen />
      )}
      {view === 'main' && store.report.value && <ReportPreview request={store.report.value} />}
      {store.error.value !== '' && <Toast text={store.error.value} />}
    </StoreContext.Provider>
  );
}
