/**
 * How hard a new master password is to guess, from a maintained estimator with
 * its word lists. They weigh several hundred kilobytes, so they are fetched only
 * when a new password is first typed, never on the way to the unlock screen.
 */

/** 0 (guessed at once) to 4 (very hard), as the estimator scores it. */
export type Score = 0 | 1 | 2 | 3 | 4;

/** Characters a new master password needs; the core holds a changed one to the same. */
export const MIN_PASSWORD_CHARS = 8;
export const TOO_SHORT = `主密码至少需要 ${MIN_PASSWORD_CHARS} 个字符`;

/** Characters as a person counts them: a Chinese character or an emoji is one. */
export const passwordLength = (password: string) => [...password].length;

type Check = (password: string) => Score;
let loading: Promise<Check> | null = null;

function loadEstimator(): Promise<Check> {
  loading ??= Promise.all([import('@zxcvbn-ts/core'), import('@zxcvbn-ts/language-common')]).then(
    ([{ ZxcvbnFactory }, common]) => {
      const estimator = new ZxcvbnFactory({
        dictionary: common.dictionary,
        graphs: common.adjacencyGraphs,
      });
      return (password) => estimator.check(password).score as Score;
    },
  );
  return loading;
}

export const estimateStrength = async (password: string): Promise<Score> => (await loadEstimator())(password);

export const STRENGTH_WORDS: Record<Score, string> = { 0: '很弱', 1: '弱', 2: '一般', 3: '较强', 4: '强' };
