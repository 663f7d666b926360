export function Toast({ text }: { text: string }) {
  return (
    <div
      role="alert"
      style={{
        position: 'fixed',
        bottom: 20,
        left: '50%',
        transform: 'translateX(-50%)',
        maxWidth: '50%',
        padding: '10px 24px',
        borderRadius: 8,
        background: '#ff3b30',
        color: '#fff',
        fontSize: 14,
        zIndex: 200,
      }}
    >
      {text}
    </div>
  );
}
