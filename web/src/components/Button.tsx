// Stand-in of the button: the variants and sizes as plain classes.
import type { ButtonHTMLAttributes } from 'react';

type Variant = 'primary' | 'secondary' | 'outline' | 'ghost' | 'danger';
type Size = 'sm' | 'md' | 'lg' | 'icon';

const variants: Record<Variant, string> = {
  primary: 'bg-invert text-invert-ink',
  secondary: 'border border-line hover:bg-hover text-ink',
  outline: 'border border-line text-ink',
  ghost: 'text-muted hover:bg-hover',
  danger: 'text-danger',
};
const sizes: Record<Size, string> = {
  sm: 'h-7 px-3 text-[12.5px]',
  md: 'h-9 px-4 text-[13.5px]',
  lg: 'h-11 px-5 text-[14.5px]',
  icon: 'h-7 w-7',
};

export function Button({
  variant = 'secondary',
  size = 'md',
  className = '',
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: Variant; size?: Size }) {
  return (
    <button
      type="button"
      className={`inline-flex items-center justify-center gap-2 rounded-md ${variants[variant]} ${sizes[size]} ${className}`}
      {...rest}
    />
  );
}
