// Run in the page before the click that opens the items list: window.__firstRows
// then settles with the time of the first frame painted after a row appears.
export function watchFirstRows() {
  window.__firstRows = new Promise((done) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector('[role=listitem]')) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => done(performance.now())));
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
}
