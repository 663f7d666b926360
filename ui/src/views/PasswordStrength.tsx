import { useEffect, useState } from 'preact/hooks';
import { type Score, STRENGTH_WORDS, estimateStrength } from '../strength';

/** The hint under a new password: how hard it is to guess, updated as it is typed. */
export function PasswordStrength({ password }: { password: string }) {
  const [score, setScore] = useState<Score | null>(null);
  useEffect(() => {
    if (password === '') return setScore(null);
    let current = true;
    void estimateStrength(password).then((s) => current && setScore(s));
    return () => {
      current = false;
    };
  }, [password]);
  if (password === '' || score === null) return null;
  return (
    <div className="strength" data-score={score} aria-live="polite">
      <div className="strength-bar" aria-hidden="true">
        {[1, 2, 3, 4].map((i) => (
          <span key={i} className={i <= Math.max(score, 1) ? 'on' : undefined} />
        ))}
      </div>
      <span>
        密码强度：{STRENGTH_WORDS[score]}
        {score < 3 && '，试试更长的、不常见的词组'}
      </span>
    </div>
  );
}
