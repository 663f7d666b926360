import { MIN_PASSWORD_CHARS, TOO_SHORT, passwordLength } from './strength';

export interface NewPasswordErrors {
  password?: string;
  confirmation?: string;
}

/** What keeps a new master password from being set: too short, or typed differently the second time. */
export function checkNewPassword(password: string, confirmation: string): NewPasswordErrors {
  if (passwordLength(password) < MIN_PASSWORD_CHARS) return { password: TOO_SHORT };
  if (password !== confirmation) return { confirmation: '两次密码不一致' };
  return {};
}
